// Full-motion benchmark animation (see motion.h).
#include "motion.h"

namespace motion {
namespace {

fliw::Bytes Background() {
    fliw::Bytes b(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) b[static_cast<size_t>(y) * kWidth + x] = static_cast<std::uint8_t>((x / 16 + y / 10) * 7);
    return b;
}

fliw::Bytes VideoPicture(const fliw::Bytes& background, int t) {
    fliw::Bytes img = background;
    for (int y = 0; y < kHeight; ++y) {
        if (y % 10 == 9) continue;  // a few still lines
        for (int x = 0; x < kWidth; ++x)
            img[static_cast<size_t>(y) * kWidth + x] = static_cast<std::uint8_t>(x * 5 + y * 3 + t * 7 + ((x * y) >> 4));
    }
    return img;
}

fliw::Bytes CelPicture(const fliw::Bytes& background, int t) {
    fliw::Bytes img = background;
    for (int y = 0; y < kHeight; ++y) {
        if (y % 10 == 9) continue;  // a few still lines
        const int start = (t * 7 + y * 13) % kWidth;
        for (int i = 0; i < 96; ++i) {
            const int x = (start + i) % kWidth;
            // runs of 4 and literals mixed, as drawn art has them
            const int v = (i / 4) % 3 == 0 ? 200 + (y % 8) : (x * 3 + y + t * 5) & 0xFF;
            img[static_cast<size_t>(y) * kWidth + x] = static_cast<std::uint8_t>(v);
        }
    }
    return img;
}

fliw::Palette Palette(int shift) {
    fliw::Palette p{};
    for (int i = 0; i < 256; ++i) {
        p[3 * i] = static_cast<std::uint8_t>((i + shift) % 64);
        p[3 * i + 1] = static_cast<std::uint8_t>((i / 4 + shift) % 64);
        p[3 * i + 2] = static_cast<std::uint8_t>((255 - i) % 64);
    }
    return p;
}

}  // namespace

fliw::Bytes MakeMotion(int frames, Kind kind) {
    const fliw::Bytes background = Background();
    std::vector<fliw::Bytes> images;
    std::vector<fliw::Palette> palettes;
    images.reserve(static_cast<size_t>(frames));
    for (int t = 0; t < frames; ++t) {
        images.push_back(kind == Kind::Video ? VideoPicture(background, t) : CelPicture(background, t));
        palettes.push_back(Palette(t / 8));
    }
    return fliw::Serialize(fliw::Animation(kWidth, kHeight, 1, images, palettes));
}

}  // namespace motion
