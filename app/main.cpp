// Entry point of zoetra: runs the program and ends the process with its code.
// "zoetra --version" only prints the version; "zoetra --file NAME" plays the
// file NAME as it is named (the desktop entry's form); any other argument is
// the animation's name.
#include <cstdio>
#include <cstring>

#include "app.h"
#include "command_line.h"

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) return PrintVersion("zoetra") ? 0 : 1;
    if (argc == 2 && std::strcmp(argv[1], kExactFileOption) == 0) {
        std::fputs("zoetra: --file needs the name of a file\nusage: zoetra [NAME | --file FILE | --version]\n", stderr);
        return 2;
    }
    const int code = RunZoetra(argc, argv);
    DosExit(EXIT_PROCESS, static_cast<USHORT>(code));
}
