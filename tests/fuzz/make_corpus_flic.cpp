// Writes the seed corpus of fuzz_flic: small animations of every layout the
// decoders know, valid and damaged, made with the FLI writer.
//   make_corpus_flic DIR
#include <cstdio>
#include <string>

#include "fliwriter.h"

namespace fliwriter = zoetra::fliwriter;

using fliwriter::Bytes;

namespace {

// Every pixel with (x / 3 + y + seed) % 4 == 0 is 9, which puts level runs of up to three among
// changing values, so both repeats and literals occur. In row 1 with seed 0, columns 9 to 11 are 9
// and the rest equal x.
Bytes Image(int cx, int cy, int seed) {
    Bytes b(static_cast<size_t>(cx) * cy);
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x)
            b[static_cast<size_t>(y) * cx + x] =
                static_cast<std::uint8_t>((x / 3 + y + seed) % 4 == 0 ? 9 : x * y + seed);
    return b;
}

// The modulus keeps each of the 768 components within 0..63; another seed shifts all of them.
fliwriter::Palette Pal(int seed) {
    fliwriter::Palette p{};
    for (int i = 0; i < 768; ++i) p[i] = static_cast<std::uint8_t>((i + seed) % 64);
    return p;
}

fliwriter::Frame Of(std::vector<fliwriter::Chunk> chunks) {
    fliwriter::Frame f;
    f.chunks = std::move(chunks);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus_flic DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    int failures = 0;
    // A failed write is counted and the next file is still tried; main then returns 1, while wrong
    // usage returns 2.
    auto put = [&](const char* name, const Bytes& b) {
        if (!fliwriter::WriteFile(dir + "/" + name, b)) {
            std::fprintf(stderr, "make_corpus_flic: cannot write %s/%s\n", dir.c_str(), name);
            ++failures;
        }
    };
    const int cx = 16, cy = 8;
    std::vector<Bytes> imgs;
    std::vector<fliwriter::Palette> pals;
    for (int k = 0; k < 4; ++k) {
        Bytes img = Image(cx, cy, 0);
        // All four pictures share one background and differ only in five pixels: for k = 3, row 3,
        // columns 3 to 7 hold 203. The changes between frames stay small, and the palette changes
        // at k = 2 and back at k = 3.
        for (int x = 0; x < 5; ++x) img[static_cast<size_t>(k % cy) * cx + x + k] = static_cast<std::uint8_t>(200 + k);
        imgs.push_back(img);
        pals.push_back(Pal(k == 2 ? 7 : 0));
    }
    const Bytes usual = fliwriter::Serialize(fliwriter::Animation(cx, cy, 5, imgs, pals));
    put("usual", usual);
    put("truncated", Bytes(usual.begin(), usual.end() - 9));

    {  // FLI_COPY frame 1, whole pictures and black in later frames, an unknown chunk
        fliwriter::File f;
        f.header.width = cx, f.header.height = cy;
        f.frames.push_back(Of({fliwriter::ColorAll(Pal(3)), fliwriter::Copy(imgs[1])}));
        f.frames.push_back(Of({fliwriter::Brun(imgs[2], cx, cy)}));
        f.frames.push_back(Of({fliwriter::Black(), fliwriter::Raw(7, Bytes(5, 1))}));
        f.frames.push_back(Of({fliwriter::Copy(imgs[1], 3)}));
        put("whole_pictures", fliwriter::Serialize(f));
    }
    {  // frame 1 walked by its chunk list
        fliwriter::File f;
        f.header.width = cx, f.header.height = cy;
        // Two colours take 6 bytes and one takes 3, so both packets are well formed here.
        f.frames.push_back(Of({fliwriter::ColorPackets({{0, 2, Bytes(6, 5)}, {3, 1, {1, 2, 3}}}),
                               fliwriter::Brun(imgs[0], cx, cy), fliwriter::LcChunk(imgs[0], imgs[3], cx, cy)}));
        // This delta starts from imgs[3], the picture the previous frame ended on; deltas must
        // chain like this to give the intended image.
        f.frames.push_back(Of({fliwriter::LcChunk(imgs[3], imgs[0], cx, cy)}));
        put("walked_frame1", fliwriter::Serialize(f));
    }
    {  // FLI_LC and colour packets at their edges
        fliwriter::File f;
        f.header.width = cx, f.header.height = cy;
        f.frames.push_back(Of({fliwriter::ColorAll(Pal(1)), fliwriter::Brun(imgs[0], cx, cy)}));
        // The line data starts above the picture at -2, and skipping 14 before 4 pixels reaches
        // column 18 of 16. The first colour packet runs to 250 + 10 = 260, past the 256 entries.
        f.frames.push_back(
            Of({fliwriter::LcRaw(-2, 4, {1, 0, 1, 5, 0, 2, 14, 4, 1, 2, 3, 4, 3, 0, 0xFE, 6, 1, 0x81, 7}),
                fliwriter::ColorPackets({{250, 10, Bytes(30, 63)}, {5, 0, Bytes(6, 1)}})}));
        f.frames.push_back(Of({fliwriter::LcRaw(6, 5, {1, 3, 2, 1, 1, 1, 0, 0, 0})}));
        fliwriter::Frame none;
        none.chunkCount = -1;
        f.frames.push_back(none);
        put("edges", fliwriter::Serialize(f));
    }
    {  // frames 0: every step replays frame 2
        fliwriter::File f = fliwriter::Animation(cx, cy, 1, {imgs[0], imgs[1]}, {Pal(0)});
        // Set after Animation has built the frames, so both pictures stay in the file.
        f.header.frames = 0;
        put("frames0", fliwriter::Serialize(f));
    }
    {  // a wider picture with more motion
        std::vector<Bytes> big;
        // Seeds 0, 5 and 10 move the whole pattern, so changes spread over the picture instead of
        // five pixels.
        for (int k = 0; k < 3; ++k) big.push_back(Image(64, 24, k * 5));
        put("wide", fliwriter::Serialize(fliwriter::Animation(64, 24, 2, big, {Pal(2)})));
    }
    return failures ? 1 : 0;
}
