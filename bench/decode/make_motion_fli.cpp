// Writes the full-motion benchmark animation.
//   make_motion_fli FILE [FRAMES [video|cels]]   (default 1000 frames of video)
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "motion.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "video") != 0 && std::strcmp(argv[3], "cels") != 0)) {
        std::fprintf(stderr, "usage: make_motion_fli FILE [FRAMES [video|cels]]\n");
        return 2;
    }
    const int frames = argc >= 3 ? std::atoi(argv[2]) : 1000;
    const motion::Kind kind = argc == 4 && std::strcmp(argv[3], "cels") == 0 ? motion::Kind::Cels : motion::Kind::Video;
    if (frames < 1 || frames > 32767) {
        std::fprintf(stderr, "make_motion_fli: FRAMES must be 1 to 32767\n");
        return 2;
    }
    if (!fliw::WriteFile(argv[1], motion::MakeMotion(frames, kind))) {
        std::fprintf(stderr, "make_motion_fli: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
