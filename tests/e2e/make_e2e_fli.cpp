// make_e2e_fli OUT.fli [FRAMES [SPEED]]
//
// Writes the animation that the end-to-end tests play from a file: 320 x 200,
// FRAMES (default 40) pictures that all differ, SPEED (default 10) units per
// frame. Each picture is a sky of horizontal colour bands with a white square
// that moves to the right by 7 pixels per frame, and a marker block in the
// top-left corner (16 x 16 pixels at the file's top line) whose palette index
// is 100 + the frame's number (0 for the first picture): reading that one
// pixel off the screen tells which frame is shown.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "fliwriter.h"

namespace fliwriter = zoetra::fliwriter;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kMarkerBase = 100;
constexpr int kSquare = 40;

fliwriter::Palette MakePalette() {
    fliwriter::Palette pal{};
    auto set = [&](int i, int r, int g, int b) {
        pal[3 * i] = static_cast<std::uint8_t>(r);
        pal[3 * i + 1] = static_cast<std::uint8_t>(g);
        pal[3 * i + 2] = static_cast<std::uint8_t>(b);
    };
    set(1, 63, 63, 63);                                                       // the square
    for (int i = 0; i < 50; ++i) set(10 + i, 8, 10 + i / 2, 20 + i * 4 / 5);  // sky bands
    for (int k = 0; k < 150; ++k) set(kMarkerBase + k, (k * 7) % 64, (k * 13 + 20) % 64, (k * 29 + 40) % 64);
    return pal;
}

fliwriter::Bytes DrawPicture(int k) {
    fliwriter::Bytes img(static_cast<std::size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            img[static_cast<std::size_t>(y) * kWidth + x] = static_cast<std::uint8_t>(10 + y / 4);
    const int x0 = 20 + (k * 7) % (kWidth - kSquare - 20);
    for (int y = 80; y < 80 + kSquare; ++y)
        for (int x = x0; x < x0 + kSquare; ++x) img[static_cast<std::size_t>(y) * kWidth + x] = 1;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            img[static_cast<std::size_t>(y) * kWidth + x] = static_cast<std::uint8_t>(kMarkerBase + k);
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: make_e2e_fli OUT.fli [FRAMES [SPEED]]\n");
        return 2;
    }
    const int frames = argc > 2 ? std::atoi(argv[2]) : 40;
    const int speed = argc > 3 ? std::atoi(argv[3]) : 10;
    if (frames < 2 || frames > 150 || speed < 0 || speed > 1000) {
        std::fprintf(stderr, "make_e2e_fli: FRAMES must be 2 to 150 and SPEED 0 to 1000\n");
        return 2;
    }
    try {
        std::vector<fliwriter::Bytes> images;
        for (int k = 0; k < frames; ++k) images.push_back(DrawPicture(k));
        const fliwriter::File file =
            fliwriter::Animation(kWidth, kHeight, static_cast<std::int16_t>(speed), images, {MakePalette()});
        if (!fliwriter::WriteFile(argv[1], fliwriter::Serialize(file))) {
            std::fprintf(stderr, "make_e2e_fli: cannot write %s\n", argv[1]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_e2e_fli: %s\n", e.what());
        return 1;
    }
    return 0;
}
