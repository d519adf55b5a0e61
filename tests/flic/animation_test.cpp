// Whole animations: every step of two playback cycles against what the writer
// meant, and the ring frame's forced rectangle.
#include "flic_support.h"

namespace fliwriter = zoetra::fliwriter;

using namespace zoetra::test::flic;
using fliwriter::Bytes;

namespace {

// A box moving over a background, some frames repeated (bare records), and
// palette changes on some frames.
struct Movie {
    int cx, cy;
    std::vector<Bytes> images;
    // Runs parallel to images: entry k of both vectors belongs to frame k + 1.
    std::vector<fliwriter::Palette> palettes;
};

// Each image starts again from the same background, so a box leaves no trail: a step must both
// restore the pixels the box left and draw those it now covers.
Movie MakeMovie(int cx, int cy, int frames) {
    Movie m{cx, cy, {}, {}};
    const Bytes background = TestImage(cx, cy, 3);
    for (int k = 0; k < frames; ++k) {
        Bytes img = background;
        // Frames k = 2 and k = 3 both get position 10, so their pictures are equal.
        const int pos = (k % 4 == 3) ? ((k - 1) * 5) : k * 5;  // every fourth frame repeats the one before
        for (int y = 0; y < cy / 3; ++y)
            for (int x = 0; x < cx / 4; ++x) {
                // The box wraps at both edges, so a step may change pixels at opposite sides of
                // the picture. At 1 x 1 the loop bounds are 0 and no box is drawn.
                const int px = (pos + x) % cx, py = (pos / 2 + y) % cy;
                img[static_cast<size_t>(py) * cx + px] = static_cast<std::uint8_t>(240 + (x + y) % 8);
            }
        m.images.push_back(img);
        // The palette differs at k = 2, 7, 12 and returns to the base one a frame later. At k = 3
        // the picture repeats but the colours change; at k = 11 neither changes.
        m.palettes.push_back(TestPalette(k % 5 == 2 ? k : 0));
    }
    return m;
}

}  // namespace

// Both roads: the file read frame by frame, and its bytes in memory.
TEST(Animation, TwoCyclesMatchTheWriterStepByStep) {
    const struct { int cx, cy, frames; } sizes[] = {{64, 40, 13}, {320, 200, 9}, {1, 1, 3}};
    for (const bool mapped : {false, true})
        for (const auto& s : sizes) {
            SCOPED_TRACE(mapped ? "in memory" : "from the file");
            const Movie m = MakeMovie(s.cx, s.cy, s.frames);
            std::vector<fliwriter::Rect> rects;
            const Bytes bytes = fliwriter::Serialize(fliwriter::Animation(s.cx, s.cy, 5, m.images, m.palettes, &rects));
            ASSERT_EQ(rects.size(), static_cast<size_t>(s.frames + 1));
            Player p(bytes, mapped);
            ASSERT_TRUE(p.ok());
            EXPECT_EQ(p.picture(), m.images[0]);
            EXPECT_EQ(p.entries(), fliwriter::WidenedBgr(m.palettes[0]));
            for (int step = 2; step <= 1 + 2 * s.frames; ++step) {
                const int record = (step - 2) % s.frames + 2;  // 2 .. frames + 1
                const int image = record == s.frames + 1 ? 0 : record - 1;
                ASSERT_TRUE(p.step()) << "step " << step;
                EXPECT_EQ(p.picture(), m.images[image]) << s.cx << "x" << s.cy << " step " << step;
                EXPECT_EQ(p.entries(), fliwriter::WidenedBgr(m.palettes[image])) << "step " << step;
                EXPECT_EQ(p.rect(), rects[record - 1]) << "step " << step;
                // the rectangle holds every changed pixel
                const Bytes& before = m.images[record - 2];
                const fliwriter::Rect change = fliwriter::ChangeRect(before, m.images[image], s.cx, s.cy);
                if (change.xLeft < change.xRight) {
                    EXPECT_LE(p.rect().xLeft, change.xLeft);
                    EXPECT_LE(p.rect().yBottom, change.yBottom);
                    EXPECT_GE(p.rect().xRight, change.xRight);
                    EXPECT_GE(p.rect().yTop, change.yTop);
                }
            }
        }
}

// A ring frame whose rectangle is forced wider than its changes, as the
// sample animation has it: rows 12 to 124, columns 2 to 314.
TEST(Animation, RingFrameWithAForcedRectangle) {
    const int cx = 320, cy = 200;
    const Bytes first = TestImage(cx, cy, 1);
    Bytes last = first;
    for (int y = 90; y < 150; ++y)
        for (int x = 100; x < 200; ++x) last[static_cast<size_t>(y) * cx + x] ^= 0x5A;
    fliwriter::File f = FileWith(cx, cy, first, TestPalette(), {});
    for (int k = 2; k <= 6; ++k) f.frames.push_back(fliwriter::Frame{});  // records 2 to 6 empty
    f.frames.push_back(FrameOf({fliwriter::LcChunk(first, last, cx, cy)}));
    const fliwriter::LcOptions force{75, 188, 2, 315};
    const auto ring = fliwriter::Lc(last, first, cx, cy, force);
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->rect, (fliwriter::Rect{2, 12, 315, 125}));
    f.frames.push_back(FrameOf({ring->chunk}));
    const Bytes bytes = fliwriter::Serialize(f);

    Player p(bytes);
    ASSERT_TRUE(p.ok());
    // The file holds eight records, but the ring record is not counted.
    EXPECT_EQ(p.header()->frames, 7);
    for (int record = 2; record <= 6; ++record) {
        ASSERT_TRUE(p.step());
        EXPECT_EQ(p.rect(), (fliwriter::Rect{cx, cy, 0, 0})) << "record " << record;
    }
    ASSERT_TRUE(p.step());
    EXPECT_EQ(p.picture(), last);
    ASSERT_TRUE(p.step());
    EXPECT_EQ(p.rect(), (fliwriter::Rect{2, 12, 315, 125}));
    EXPECT_EQ(p.picture(), first);
    ASSERT_TRUE(p.step());  // back to record 2
    EXPECT_EQ(p.rect(), (fliwriter::Rect{cx, cy, 0, 0}));
    // Record 2 has no chunks, so only its 16-byte header has been read.
    EXPECT_EQ(p.tell(), p.loop() + 16);
}

// frames 0 or less: every step seeks back and decodes frame 2 again.
TEST(Animation, NoFramesInTheCycleReplaysFrame2) {
    const int cx = 16, cy = 4;
    const Bytes img = TestImage(cx, cy);
    Bytes two = img;
    two[5] = 1;
    fliwriter::File f = FileWith(cx, cy, img, TestPalette(), {FrameOf({fliwriter::LcChunk(img, two, cx, cy)})});
    for (std::int16_t frames : {0, -7}) {
        f.header.frames = frames;
        Player p(fliwriter::Serialize(f));
        ASSERT_TRUE(p.ok());
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(p.step());
            EXPECT_EQ(p.picture(), two);
            // Frame header 16, chunk header 6, first line and line count 4, then one line of 4:
            // packet count, skip, size and one pixel. Ending at the same offset each time shows
            // that the step went back.
            EXPECT_EQ(p.tell(), p.loop() + 16 + 6 + 4 + 4);
        }
    }
}
