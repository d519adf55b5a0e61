// Entry point of zoetra: runs the program and ends the process with its code.
#include "app.h"

int main(int argc, char** argv) {
    const int code = RunZoetra(argc, argv);
    DosExit(EXIT_PROCESS, static_cast<USHORT>(code));
}
