// zoetra_samplegen OUTPUT.fli [--preview DIR]
//
// Draws the sample animation (resources/sample) and writes it as an FLI file:
// frame 1 a FLI_COLOR chunk of all 256 colours and a FLI_BRUN chunk, every
// later frame one FLI_LC chunk or, where the picture stays, a bare frame
// header, and the ring frame one FLI_LC chunk back to frame 1 that covers the
// whole stage around the drum. --preview also writes each frame as a PPM
// picture into DIR.
//
// Exit status 0 on success, 1 with a message otherwise.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fliwriter.h"
#include "zoetrope.h"

namespace fliwriter = zoetra::fliwriter;
namespace sample = zoetra::samplegen;

namespace {

bool WritePpm(const std::string& path, const sample::IndexedFrame& pic, const sample::Palette& pal) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", sample::kWidth, sample::kHeight);
    for (std::uint8_t c : pic) {
        const std::uint8_t rgb[3] = {fliwriter::Widen(pal[3u * c]), fliwriter::Widen(pal[3u * c + 1]),
                                     fliwriter::Widen(pal[3u * c + 2])};
        std::fwrite(rgb, 1, 3, f);
    }
    return std::fclose(f) == 0;
}

int Fail(const std::string& why) {
    std::fprintf(stderr, "zoetra_samplegen: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out, preview;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--preview") == 0 && i + 1 < argc) {
            preview = argv[++i];
        } else if (out.empty() && argv[i][0] != '-') {
            out = argv[i];
        } else {
            std::fprintf(stderr, "usage: zoetra_samplegen OUTPUT.fli [--preview DIR]\n");
            return 1;
        }
    }
    if (out.empty()) return Fail("no output file named");

    using namespace zoetra::samplegen;
    const Palette pal = MakePalette();
    std::vector<IndexedFrame> pictures;
    for (int k = 1; k <= kFrames; ++k) pictures.push_back(DrawPicture(DrumSteps(k)));
    const IndexedFrame ring = DrawPicture(DrumSteps(kFrames) + 1);
    if (ring != pictures[0]) return Fail("the drum does not come back to frame 1 after the ring frame");

    fliwriter::File file;
    file.header.width = kWidth;
    file.header.height = kHeight;
    file.header.depth = 8;
    file.header.flags = 0;
    file.header.speed = kSpeed;
    fliwriter::Frame first;
    first.chunks.push_back(fliwriter::ColorAll(pal));
    first.chunks.push_back(fliwriter::Brun(pictures[0], kWidth, kHeight));
    file.frames.push_back(first);
    for (int k = 1; k < kFrames; ++k) {
        fliwriter::Frame fr;
        if (auto lc = fliwriter::Lc(pictures[k - 1], pictures[k], kWidth, kHeight)) fr.chunks.push_back(lc->chunk);
        file.frames.push_back(fr);
    }
    const fliwriter::LcOptions stage{kRingFirstLine, kRingEndLine, kRingMinX, kRingEndX};
    auto back = fliwriter::Lc(pictures[kFrames - 1], pictures[0], kWidth, kHeight, stage);
    const fliwriter::Rect want{kRingMinX, kHeight - kRingEndLine, kRingEndX, kHeight - kRingFirstLine};
    if (!back || !(back->rect == want)) return Fail("the ring frame does not cover the stage exactly");
    fliwriter::Frame ringFrame;
    ringFrame.chunks.push_back(back->chunk);
    file.frames.push_back(ringFrame);

    if (!fliwriter::WriteFile(out, fliwriter::Serialize(file))) return Fail(out + ": cannot write");
    if (!preview.empty()) {
        for (int k = 0; k < kFrames; ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "/frame%02d.ppm", k + 1);
            if (!WritePpm(preview + name, pictures[static_cast<size_t>(k)], pal))
                return Fail(preview + name + ": cannot write");
        }
    }
    return 0;
}
