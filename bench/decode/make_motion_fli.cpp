// Writes the full-motion benchmark animation.
//   make_motion_fli FILE [FRAMES [video|cels|packets|brun|close]]   (default 1000 frames of video)
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "motion.h"

namespace motion = zoetra::test::motion;

namespace fliwriter = zoetra::fliwriter;

int main(int argc, char** argv) {
    const struct {
        const char* name;
        motion::Kind kind;
    } kinds[] = {{"video", motion::Kind::Video},
                 {"cels", motion::Kind::Cels},
                 {"packets", motion::Kind::Packets},
                 {"brun", motion::Kind::Brun},
                 {"close", motion::Kind::Close}};
    motion::Kind kind = motion::Kind::Video;
    // Without a third argument the default kind stands and counts as known; with one, only a match
    // in the table sets this.
    bool fKnown = argc < 4;
    for (const auto& k : kinds)
        if (argc == 4 && std::strcmp(argv[3], k.name) == 0) kind = k.kind, fKnown = true;
    if (argc < 2 || argc > 4 || !fKnown) {
        std::fprintf(stderr, "usage: make_motion_fli FILE [FRAMES [video|cels|packets|brun|close]]\n");
        return 2;
    }
    // atoi yields 0 for text that is no number, so the range check below rejects it too.
    const int frames = argc >= 3 ? std::atoi(argv[2]) : 1000;
    if (frames < 1 || frames > 32767) {
        std::fprintf(stderr, "make_motion_fli: FRAMES must be 1 to 32767\n");
        return 2;
    }
    // The file is built in memory first. For video, cels and packets every picture is held
    // unpacked, 64,000 bytes each: about 64 MB for 1000 frames and 2 GB for 32767.
    if (!fliwriter::WriteFile(argv[1], motion::MakeMotion(frames, kind))) {
        std::fprintf(stderr, "make_motion_fli: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
