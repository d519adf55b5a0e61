// Full-motion benchmark animation (see motion.h).
#include "motion.h"

namespace zoetra::test::motion {
namespace {

fliwriter::Bytes Background() {
    fliwriter::Bytes b(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            b[static_cast<size_t>(y) * kWidth + x] = static_cast<std::uint8_t>((x / 16 + y / 10) * 7);
    return b;
}

fliwriter::Bytes VideoPicture(const fliwriter::Bytes& background, int t) {
    fliwriter::Bytes img = background;
    for (int y = 0; y < kHeight; ++y) {
        if (y % 10 == 9) continue;  // a few still lines
        for (int x = 0; x < kWidth; ++x)
            img[static_cast<size_t>(y) * kWidth + x] =
                static_cast<std::uint8_t>(x * 5 + y * 3 + t * 7 + ((x * y) >> 4));
    }
    return img;
}

fliwriter::Bytes CelPicture(const fliwriter::Bytes& background, int t) {
    fliwriter::Bytes img = background;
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

// About 3,000 short packets: in nine lines in ten, 17 slots of 19 pixels,
// each with a group of 2 to 5 changed pixels at a moving offset, a run of
// equal values or a few literals, always 8 or more still pixels apart.
fliwriter::Bytes PacketPicture(const fliwriter::Bytes& previous, int t) {
    fliwriter::Bytes img = previous;
    for (int y = 0; y < kHeight; ++y) {
        if (y % 10 == 9) continue;
        for (int slot = 0; slot * 19 < kWidth; ++slot) {
            const int x0 = slot * 19 + (t + y + slot) % 6;
            const int len = 2 + (t * 7 + y * 3 + slot) % 4;
            std::uint8_t* px = img.data() + static_cast<size_t>(y) * kWidth + x0;
            if ((slot + y + t) % 2 == 0 && len >= 3) {
                std::uint8_t v = static_cast<std::uint8_t>(t * 11 + slot * 5 + y);
                for (bool clash = true; clash;) {  // a value that differs from every pixel it covers
                    clash = false;
                    for (int i = 0; i < len; ++i) clash = clash || px[i] == v;
                    if (clash) ++v;
                }
                for (int i = 0; i < len; ++i) px[i] = v;
            } else {
                for (int i = 0; i < len; ++i) px[i] = static_cast<std::uint8_t>(px[i] + 1 + 2 * i);
            }
        }
    }
    return img;
}

// Close packets: columns 5k and 5k + 1 of every line take new values.
fliwriter::Bytes ClosePicture(const fliwriter::Bytes& background, int t) {
    fliwriter::Bytes img = background;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x + 1 < kWidth; x += 5) {
            img[static_cast<size_t>(y) * kWidth + x] = static_cast<std::uint8_t>(x * 3 + y + t * 5);
            img[static_cast<size_t>(y) * kWidth + x + 1] = static_cast<std::uint8_t>(x + y * 7 + t * 3);
        }
    return img;
}

// The FLI_LC chunk that writes those columns of img: 64 packets a line, each
// skip 3 (the first 0), size 2 and two literal bytes. The writer's own
// encoder would join packets this close into longer literals.
fliwriter::Chunk CloseChunk(const fliwriter::Bytes& img) {
    fliwriter::Bytes body;
    for (int y = 0; y < kHeight; ++y) {
        body.push_back(kWidth / 5);
        for (int x = 0; x + 1 < kWidth; x += 5) {
            const std::uint8_t* px = img.data() + static_cast<size_t>(y) * kWidth + x;
            body.insert(body.end(), {static_cast<std::uint8_t>(x == 0 ? 0 : 3), 2, px[0], px[1]});
        }
    }
    return fliwriter::LcRaw(0, kHeight, body);
}

fliwriter::Palette Palette(int shift) {
    fliwriter::Palette p{};
    for (int i = 0; i < 256; ++i) {
        p[3 * i] = static_cast<std::uint8_t>((i + shift) % 64);
        p[3 * i + 1] = static_cast<std::uint8_t>((i / 4 + shift) % 64);
        p[3 * i + 2] = static_cast<std::uint8_t>((255 - i) % 64);
    }
    return p;
}

// Frame 1 (the palette and a FLI_COPY picture: the close packets' picture
// does not fit in a FLI_BRUN chunk), then one record a frame made
// by `record` for pictures 1 to frames - 1, then the ring frame back to 0.
template <typename Picture, typename Record>
fliwriter::Bytes WholeFrames(int frames, Picture picture, Record record) {
    fliwriter::File f;
    f.header.width = kWidth;
    f.header.height = kHeight;
    f.header.speed = 1;
    const fliwriter::Bytes first = picture(0);
    fliwriter::Frame one;
    one.chunks = {fliwriter::ColorAll(Palette(0)), fliwriter::Copy(first)};
    f.frames.push_back(one);
    for (int t = 1; t <= frames; ++t) {
        fliwriter::Frame fr;
        fr.chunks = {record(t < frames ? picture(t) : first)};
        f.frames.push_back(std::move(fr));
    }
    return fliwriter::Serialize(f);
}

}  // namespace

fliwriter::Bytes MakeMotion(int frames, Kind kind) {
    const fliwriter::Bytes background = Background();
    if (kind == Kind::Brun)
        return WholeFrames(
            frames, [&](int t) { return CelPicture(background, t); },
            [](const fliwriter::Bytes& img) { return fliwriter::Brun(img, kWidth, kHeight); });
    if (kind == Kind::Close)
        return WholeFrames(
            frames, [&](int t) { return ClosePicture(background, t); }, CloseChunk);
    std::vector<fliwriter::Bytes> images;
    std::vector<fliwriter::Palette> palettes;
    images.reserve(static_cast<size_t>(frames));
    for (int t = 0; t < frames; ++t) {
        switch (kind) {
        case Kind::Video: images.push_back(VideoPicture(background, t)); break;
        case Kind::Cels: images.push_back(CelPicture(background, t)); break;
        case Kind::Packets: images.push_back(PacketPicture(t == 0 ? background : images.back(), t)); break;
        case Kind::Brun:
        case Kind::Close: break;  // written whole above
        }
        palettes.push_back(Palette(kind == Kind::Packets ? 0 : t / 8));
    }
    return fliwriter::Serialize(fliwriter::Animation(kWidth, kHeight, 1, images, palettes));
}

}  // namespace zoetra::test::motion
