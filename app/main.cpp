// Entry point of zoetra: runs the program and ends the process with its code.
// "zoetra --version" only prints the version; any other argument is the
// animation's name.
#include <cstring>

#include "app.h"
#include "command_line.h"

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) return PrintVersion("zoetra") ? 0 : 1;
    const int code = RunZoetra(argc, argv);
    DosExit(EXIT_PROCESS, static_cast<USHORT>(code));
}
