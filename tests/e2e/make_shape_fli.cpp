// make_shape_fli OUT.fli WIDTH HEIGHT [FRAMES]
//
// Writes an animation of any shape for the end-to-end tests (16,385 x 1,
// 2 x 20,000, ...): FRAMES (default 8) pictures at speed 10 that all differ
// in their first 640 columns and bottom 200 lines, the part that a 320 x 200
// player control shows from its lower-left corner; the rest is a still
// pattern. Picture k, pixel (x, y) (y = 0 the file's top line): bands of 5
// columns whose colour moves on by 3 bands a frame.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "fliwriter.h"

namespace fliwriter = zoetra::fliwriter;

namespace {

constexpr int kBands = 60;

fliwriter::Palette MakePalette() {
    fliwriter::Palette pal{};
    for (int i = 0; i < kBands; ++i) {
        pal[3 * (10 + i)] = static_cast<std::uint8_t>((i * 7) % 64);
        pal[3 * (10 + i) + 1] = static_cast<std::uint8_t>((i * 13 + 20) % 64);
        pal[3 * (10 + i) + 2] = static_cast<std::uint8_t>((i * 29 + 40) % 64);
    }
    return pal;
}

fliwriter::Bytes DrawPicture(int cx, int cy, int k) {
    fliwriter::Bytes img(static_cast<std::size_t>(cx) * cy);
    for (int y = 0; y < cy; ++y) {
        const bool shown = y >= cy - 200;
        for (int x = 0; x < cx; ++x) {
            const int moved = shown && x < 640 ? 3 * k : 0;
            img[static_cast<std::size_t>(y) * cx + x] = static_cast<std::uint8_t>(10 + (x / 5 + y + moved) % kBands);
        }
    }
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: make_shape_fli OUT.fli WIDTH HEIGHT [FRAMES]\n");
        return 2;
    }
    const long cx = std::atol(argv[2]), cy = std::atol(argv[3]);
    const int frames = argc > 4 ? std::atoi(argv[4]) : 8;
    if (cx < 1 || cy < 1 || cx > 32767 || cy > 32767 || cx * cy > 65535 || frames < 2 || frames > 20) {
        std::fprintf(stderr, "make_shape_fli: WIDTH x HEIGHT must be 1 to 65,535 pixels, FRAMES 2 to 20\n");
        return 2;
    }
    try {
        std::vector<fliwriter::Bytes> images;
        for (int k = 0; k < frames; ++k) images.push_back(DrawPicture(static_cast<int>(cx), static_cast<int>(cy), k));
        const fliwriter::File file =
            fliwriter::Animation(static_cast<int>(cx), static_cast<int>(cy), 10, images, {MakePalette()});
        if (!fliwriter::WriteFile(argv[1], fliwriter::Serialize(file))) {
            std::fprintf(stderr, "make_shape_fli: cannot write %s\n", argv[1]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_shape_fli: %s\n", e.what());
        return 1;
    }
    return 0;
}
