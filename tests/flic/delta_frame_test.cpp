// The delta-frame decoder: empty and colour frames, colour packets, FLI_LC
// lines and rectangles, whole-picture chunks, clipping and failures.
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <map>
#include <optional>

#include "flic_support.h"
#include "kernel_test_hooks.h"

namespace fliwriter = zoetra::fliwriter;

using namespace zoetra::test::flic;
using fliwriter::Bytes;

namespace {

constexpr int kW = 320, kH = 200;

// Frame 1 of test images, the frame under test as record 2, and record 3 as a
// marker: a one-pixel change at line 100, column 100 to value 0xC3.
struct Fixture {
    Bytes image = TestImage(kW, kH);
    fliwriter::Palette pal = TestPalette();
    Bytes bytes;
    size_t record3 = 0;

    explicit Fixture(fliwriter::Frame frame) {
        Bytes marked = image;
        marked[100 * kW + 100] = 0xC3;
        fliwriter::File f = FileWith(kW, kH, image, pal, {});
        f.frames.push_back(std::move(frame));
        record3 = 128;
        for (const auto& fr : f.frames) record3 += fliwriter::SerializeFrame(fr).size();
        f.frames.push_back(FrameOf({fliwriter::LcRaw(100, 1, {1, 100, 1, 0xC3})}));
        f.header.frames = 3;
        bytes = fliwriter::Serialize(f);
    }
};

// Checks that the player stands at record 3 and that record 3 is read from there.
void ExpectAtRecord3(Player& p, const Fixture& fx, const char* what) {
    EXPECT_EQ(p.tell(), fx.record3) << what;
    const Bytes before = p.picture();
    ASSERT_TRUE(p.step()) << what;
    EXPECT_EQ(p.picture()[100 * kW + 100], 0xC3) << what;
    EXPECT_EQ(p.rect(), (fliwriter::Rect{100, 99, 101, 100})) << what;
}

Bytes Entry(int r, int g, int b) {
    return {fliwriter::Widen(static_cast<std::uint8_t>(b)), fliwriter::Widen(static_cast<std::uint8_t>(g)),
            fliwriter::Widen(static_cast<std::uint8_t>(r))};
}

void SetEntry(Bytes& entries, int i, const Bytes& bgr) { std::copy(bgr.begin(), bgr.end(), entries.begin() + 3 * i); }

}  // namespace

TEST(DeltaFrame, EmptyColourAndUndecodedFrames) {
    const fliwriter::Rect empty{kW, kH, 0, 0}, whole{0, 0, kW, kH};
    const Bytes img = TestImage(kW, kH);
    Bytes lined = img;
    for (int x = 0; x < 8; ++x) lined[50 * kW + 10 + x] = 0x42;
    const fliwriter::Chunk lc = fliwriter::LcRaw(50, 1, {1, 10, 0xF8, 0x42});
    const fliwriter::Chunk colour = fliwriter::ColorPackets({{7, 1, {63, 0, 0}}});
    auto chunkless = [](std::int16_t n) {
        fliwriter::Frame f;
        f.chunkCount = n;
        return f;
    };
    const struct {
        const char* what;
        fliwriter::Frame frame;
        fliwriter::Rect rect;
        bool colourChanged;
        const Bytes& picture;
    } cases[] = {
        {"no chunks", chunkless(0), empty, false, img},
        {"chunks -1", chunkless(-1), empty, false, img},
        {"colour chunk without packets", FrameOf({fliwriter::ColorPackets({})}), whole, false, img},
        {"colour chunk with packets -2", FrameOf({fliwriter::ColorPackets({}, -2)}), whole, false, img},
        {"colour chunk", FrameOf({colour}), whole, true, img},
        {"colour and FLI_LC", FrameOf({colour, lc}), whole, true, lined},
        {"FLI_LC alone", FrameOf({lc}), fliwriter::Rect{10, 149, 18, 150}, false, lined},
        {"unknown chunk type 7", FrameOf({fliwriter::Raw(7, Bytes(77, 0xFF))}), empty, false, img},
        {"unknown chunk type 0xFFFF, then FLI_LC", FrameOf({fliwriter::Raw(0xFFFF, Bytes(300, 1)), lc}),
         fliwriter::Rect{10, 149, 18, 150}, false, lined},
        {"empty unknown chunk", FrameOf({fliwriter::Raw(99, {})}), empty, false, img},
        {"bytes after the chunks are not read",
         [&] {
             fliwriter::Frame f = FrameOf({lc});
             f.size = 9999;
             return f;
         }(),
         fliwriter::Rect{10, 149, 18, 150}, false, lined},
    };
    for (const auto& c : cases) {
        Fixture fx(c.frame);
        Player p(fx.bytes);
        ASSERT_TRUE(p.ok()) << c.what;
        const Bytes entries = p.entries();
        ASSERT_TRUE(p.step()) << c.what;
        EXPECT_EQ(p.rect(), c.rect) << c.what;
        EXPECT_EQ(p.picture(), c.picture) << c.what;
        Bytes expected = entries;
        if (c.colourChanged) SetEntry(expected, 7, {0, 0, 255});
        EXPECT_EQ(p.entries(), expected) << c.what;
        ExpectAtRecord3(p, fx, c.what);
    }
}

TEST(DeltaFrame, ColourPackets) {
    Bytes all;
    for (int i = 0; i < 256; ++i) all.insert(all.end(), {static_cast<std::uint8_t>(i % 64), 1, 2});
    const struct {
        const char* what;
        fliwriter::Chunk chunk;
        std::map<int, Bytes> changed;  // entry -> blue, green, red
    } cases[] = {
        {"skip 0, count 0: all 256", fliwriter::ColorPackets({{0, 0, all}}),
         [&] {
             std::map<int, Bytes> m;
             for (int i = 0; i < 256; ++i) m[i] = Entry(i % 64, 1, 2);
             return m;
         }()},
        {"skip 16, count 2",
         fliwriter::ColorPackets({{16, 2, {1, 2, 3, 4, 5, 6}}}),
         {{16, Entry(1, 2, 3)}, {17, Entry(4, 5, 6)}}},
        {"two packets of skip 5, count 1",
         fliwriter::ColorPackets({{5, 1, {9, 9, 9}}, {5, 1, {8, 8, 8}}}),
         {{5, Entry(9, 9, 9)}, {11, Entry(8, 8, 8)}}},
        {"red 63", fliwriter::ColorPackets({{0, 1, {63, 0, 0}}}), {{0, {0, 0, 255}}}},
        {"a packet past entry 255 is cut", fliwriter::ColorPackets({{250, 10, Bytes(30, 33)}}),
         [] {
             std::map<int, Bytes> m;
             for (int i = 250; i < 256; ++i) m[i] = Entry(33, 33, 33);
             return m;
         }()},
        {"skips past entry 255",
         fliwriter::ColorPackets({{255, 1, {1, 1, 1}}, {255, 2, Bytes(6, 2)}}),
         {{255, Entry(1, 1, 1)}}},
        {"fewer entries than the count", fliwriter::ColorPackets({{3, 4, {7, 7, 7, 6, 6}}}), {{3, Entry(7, 7, 7)}}},
        {"more packets announced than present",
         fliwriter::ColorPackets({{2, 1, {5, 5, 5}}}, 20),
         {{2, Entry(5, 5, 5)}}},
    };
    for (const auto& c : cases) {
        // the chunk, then an FLI_LC chunk in the same frame that must be found
        Fixture fx(FrameOf({c.chunk, fliwriter::LcRaw(0, 1, {1, 0, 1, 0x99})}));
        Player p(fx.bytes);
        ASSERT_TRUE(p.ok()) << c.what;
        Bytes expected = p.entries();
        for (const auto& [i, bgr] : c.changed) SetEntry(expected, i, bgr);
        ASSERT_TRUE(p.step()) << c.what;
        EXPECT_EQ(p.entries(), expected) << c.what;
        EXPECT_EQ(p.rect(), (fliwriter::Rect{0, 0, kW, kH})) << c.what;
        EXPECT_EQ(p.picture()[0], 0x99) << c.what;
        ExpectAtRecord3(p, fx, c.what);
    }
}

// FLI_LC bodies on 320 x 200: the rectangle and the pixels changed (file
// line, column, values); every other pixel stays.
TEST(DeltaFrame, LcLinesAndRectangles) {
    struct Change {
        int line, x;
        Bytes values;
    };
    // clang-format off
    const struct {
        const char* what;
        std::int16_t first, lines;
        Bytes body;
        fliwriter::Rect rect;
        std::vector<Change> changes;
    } cases[] = {
        {"first 5, lines 3", 5, 3, {1, 0, 1, 1, 1, 0, 1, 2, 1, 0, 1, 3}, {0, 192, 1, 195},
         {{5, 0, {1}}, {6, 0, {2}}, {7, 0, {3}}}},
        {"skip 10, size 3", 0, 1, {1, 10, 3, 7, 8, 9}, {10, 199, 13, 200}, {{0, 10, {7, 8, 9}}}},
        {"size 0xFE repeats twice", 0, 1, {1, 4, 0xFE, 6}, {4, 199, 6, 200}, {{0, 4, {6, 6}}}},
        {"size 0 moves nothing but widens", 3, 1, {2, 50, 0, 20, 1, 5}, {50, 196, 71, 197}, {{3, 70, {5}}}},
        {"skips add up along the line", 0, 1, {3, 10, 1, 1, 10, 1, 2, 10, 0x81, 3}, {10, 199, 159, 200},
         {{0, 10, {1}}, {0, 21, {2}}, {0, 32, Bytes(127, 3)}}},
        {"packet count 0 leaves a line", 10, 3, {0, 1, 0, 1, 4, 0}, {0, 187, 1, 190}, {{11, 0, {4}}}},
        {"only unchanged lines: rows but no columns", 10, 2, {0, 0}, {kW, 188, 0, 190}, {}},
        {"lines 0", 10, 0, {}, {kW, kH, 0, 0}, {}},
        {"negative lines", 10, -5, {1, 0, 1, 1}, {kW, kH, 0, 0}, {}},
        // clipping
        {"lines above the top are passed over", -2, 3, {1, 0, 1, 1, 1, 0, 1, 2, 1, 0, 1, 3}, {0, 199, 1, 200},
         {{0, 0, {3}}}},
        {"lines below the bottom are passed over", 198, 4, {1, 0, 1, 1, 1, 0, 1, 2, 1, 0, 1, 3, 1, 0, 1, 4}, {0, 0, 1, 2},
         {{198, 0, {1}}, {199, 0, {2}}}},
        {"first beyond the picture", 300, 1, {1, 0, 1, 1}, {kW, kH, 0, 0}, {}},
        {"literals past the line's end are cut", 0, 2, {2, 255, 0, 63, 5, 1, 2, 3, 4, 5, 1, 0, 1, 9},
         {0, 198, 320, 200}, {{0, 318, {1, 2, 3, 4, 5}}, {1, 0, {9}}}},
        {"a run past the line's end is cut", 0, 1, {2, 255, 0x80, 7, 200, 1, 7}, {255, 199, 320, 200},
         {{0, 255, Bytes(65, 7)}}},
        {"data end inside literals", 0, 3, {1, 0, 4, 1, 2}, {0, 197, 2, 200}, {{0, 0, {1, 2}}}},
        {"data end before a line's packets", 0, 3, {1, 0, 1, 6, 2}, {0, 197, 1, 200}, {{0, 0, {6}}}},
    };
    // clang-format on
    for (const auto& c : cases) {
        Fixture fx(FrameOf({fliwriter::LcRaw(c.first, c.lines, c.body), fliwriter::LcRaw(199, 1, {1, 200, 1, 0xAB})}));
        Player p(fx.bytes);
        ASSERT_TRUE(p.ok()) << c.what;
        Bytes expected = p.picture();
        for (const auto& ch : c.changes)
            for (size_t i = 0; i < ch.values.size(); ++i)
                if (ch.x + i < kW) expected[static_cast<size_t>(ch.line) * kW + ch.x + i] = ch.values[i];
        expected[199 * kW + 200] = 0xAB;
        ASSERT_TRUE(p.step()) << c.what;
        EXPECT_EQ(p.picture(), expected) << c.what;
        // the second chunk (row 0, column 200) widens the rectangle as well
        fliwriter::Rect r = c.rect;
        r.xLeft = std::min(r.xLeft, 200), r.xRight = std::max(r.xRight, 201), r.yBottom = 0,
        r.yTop = std::max(r.yTop, 1);
        EXPECT_EQ(p.rect(), r) << c.what;
        ExpectAtRecord3(p, fx, c.what);
    }
}

// With one FLI_LC chunk in the frame the rows are the chunk's own rows inside
// the picture; a chunk with no row inside leaves the rectangle empty.
TEST(DeltaFrame, LcAloneGivesExactlyItsRows) {
    const struct {
        const char* what;
        std::int16_t first, lines;
        Bytes body;
        fliwriter::Rect rect;
        std::map<int, int> column0;  // buffer row -> value written at column 0
    } cases[] = {
        {"first 5, lines 3",
         5,
         3,
         {1, 0, 1, 1, 1, 0, 1, 2, 1, 0, 1, 3},
         {0, 192, 1, 195},
         {{194, 1}, {193, 2}, {192, 3}}},
        {"wholly below the picture, negative lines", 201, -50, {}, {kW, kH, 0, 0}, {}},
        {"wholly below the picture", 300, 2, {1, 0, 1, 1, 1, 0, 1, 2}, {kW, kH, 0, 0}, {}},
        {"wholly above the picture", -10, 4, {1, 0, 1, 1, 1, 0, 1, 2, 1, 0, 1, 3, 1, 0, 1, 4}, {kW, kH, 0, 0}, {}},
    };
    for (const auto& c : cases) {
        Fixture fx(FrameOf({fliwriter::LcRaw(c.first, c.lines, c.body)}));
        Player p(fx.bytes);
        ASSERT_TRUE(p.ok()) << c.what;
        Bytes expected = p.buffer();
        for (const auto& [row, value] : c.column0) expected[static_cast<size_t>(row) * kW] = static_cast<BYTE>(value);
        ASSERT_TRUE(p.step()) << c.what;
        EXPECT_EQ(p.rect(), c.rect) << c.what;
        EXPECT_EQ(p.buffer(), expected) << c.what;
        ExpectAtRecord3(p, fx, c.what);
    }
}

// FLI_BRUN, FLI_COPY and FLI_BLACK in later frames replace the picture and
// make the whole frame dirty.
TEST(DeltaFrame, WholePictureChunks) {
    const Bytes other = TestImage(kW, kH, 17);
    const Bytes black(kW * kH, 0);
    const struct {
        const char* what;
        fliwriter::Chunk chunk;
        const Bytes& picture;
    } cases[] = {
        {"FLI_BRUN", fliwriter::Brun(other, kW, kH), other},
        {"FLI_COPY", fliwriter::Copy(other), other},
        {"FLI_BLACK", fliwriter::Black(), black},
        {"FLI_BLACK with data", fliwriter::Raw(FLI_BLACK, Bytes(10, 5)), black},
    };
    for (const auto& c : cases) {
        Fixture fx(FrameOf({c.chunk}));
        Player p(fx.bytes);
        ASSERT_TRUE(p.ok()) << c.what;
        ASSERT_TRUE(p.step()) << c.what;
        EXPECT_EQ(p.picture(), c.picture) << c.what;
        EXPECT_EQ(p.rect(), (fliwriter::Rect{0, 0, kW, kH})) << c.what;
        ExpectAtRecord3(p, fx, c.what);
    }
}

// Literals and runs of every length change exactly their own pixels: the
// pixels beside a packet keep their values.
TEST(DeltaFrame, PacketsOfEveryLengthChangeOnlyTheirPixels) {
    for (int n = 1; n <= 128; ++n) {
        for (bool run : {false, true}) {
            if (!run && n > 127) continue;  // a literal holds at most 127 bytes
            Bytes body = {2, 5, static_cast<std::uint8_t>(run ? 256 - n : n)};
            if (run) {
                body.push_back(0xD7);
            } else {
                for (int i = 0; i < n; ++i) body.push_back(static_cast<std::uint8_t>(0x40 + i));
            }
            // a second packet one pixel after the first
            body.insert(body.end(), {1, 1, 0xE1});
            Fixture fx(FrameOf({fliwriter::LcRaw(7, 1, body)}));
            Player p(fx.bytes);
            ASSERT_TRUE(p.ok());
            Bytes expected = p.picture();
            for (int i = 0; i < n; ++i) expected[7 * kW + 5 + i] = static_cast<std::uint8_t>(run ? 0xD7 : 0x40 + i);
            expected[7 * kW + 5 + n + 1] = 0xE1;
            ASSERT_TRUE(p.step());
            EXPECT_EQ(p.picture(), expected) << n << (run ? " run" : " literal");
            EXPECT_EQ(p.rect(), (fliwriter::Rect{5, 192, 5 + n + 2, 193})) << n;
        }
    }
}

// An FLI_LC chunk whose rows all lie outside the picture leaves the rows of
// the other chunks of its frame alone.
TEST(DeltaFrame, AnLcChunkOutsideThePictureLeavesTheRowsAlone) {
    const fliwriter::Chunk inside = fliwriter::LcRaw(100, 2, {1, 7, 1, 0x11, 1, 9, 1, 0x12});
    for (const fliwriter::Chunk& outside :
         {fliwriter::LcRaw(300, 1, {1, 0, 1, 1}), fliwriter::LcRaw(-50, 3, {0, 0, 0}), fliwriter::LcRaw(250, -5, {})}) {
        for (bool outsideFirst : {false, true}) {
            Fixture fx(outsideFirst ? FrameOf({outside, inside}) : FrameOf({inside, outside}));
            Player p(fx.bytes);
            ASSERT_TRUE(p.ok());
            ASSERT_TRUE(p.step());
            EXPECT_EQ(p.rect(), (fliwriter::Rect{7, 98, 10, 100})) << outsideFirst;
        }
    }
}

// A later FLI_COPY chunk is read by its size like every other later chunk: it
// copies the lines it holds, top line first, a pad byte or whatever lies past
// the picture is passed over, and the FLI_LC record after it is still read.
TEST(DeltaFrame, LaterCopyChunksAreReadByTheirSize) {
    constexpr int cx = 5, cy = 5;
    const Bytes image = TestImage(cx, cy, 1), other = TestImage(cx, cy, 9);
    auto withTail = [&](size_t n, std::uint8_t fill) {
        Bytes b(other.begin(), other.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(n, other.size())));
        b.resize(n, fill);
        return b;
    };
    const struct {
        const char* what;
        Bytes data;       // the chunk's data, its size field data + 6
        size_t cbCopied;  // picture bytes (file order) it replaces
    } cases[] = {
        {"exact", other, 25},
        {"one pad byte (size 32 for 25 bytes)", withTail(26, 0), 25},
        {"short: two lines and two pixels", withTail(12, 0), 12},
        {"long: 40 bytes past the picture", withTail(65, 0xEE), 25},
        {"empty", {}, 0},
    };
    for (const bool mapped : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(mapped ? "in memory" : "from the file");
            fliwriter::File f = FileWith(cx, cy, image, TestPalette(), {});
            f.frames.push_back(FrameOf({fliwriter::Raw(FLI_COPY, c.data)}));
            // the record after it: line 2, column 1 becomes 0xC3
            f.frames.push_back(FrameOf({fliwriter::LcRaw(2, 1, {1, 1, 1, 0xC3})}));
            f.header.frames = 3;
            Player p(fliwriter::Serialize(f), mapped);
            ASSERT_TRUE(p.ok()) << c.what;
            ASSERT_TRUE(p.step()) << c.what;
            Bytes expected = image;
            std::copy(other.begin(), other.begin() + static_cast<std::ptrdiff_t>(c.cbCopied), expected.begin());
            EXPECT_EQ(p.picture(), expected) << c.what;
            EXPECT_EQ(p.rect(), (fliwriter::Rect{0, 0, cx, cy})) << c.what;
            ASSERT_TRUE(p.step()) << c.what;
            expected[2 * cx + 1] = 0xC3;
            EXPECT_EQ(p.picture(), expected) << c.what;
            EXPECT_EQ(p.rect(), (fliwriter::Rect{1, 2, 2, 3})) << c.what;
        }
}

// A frame that cannot be read whole is reported; what came before the damage
// stays applied and the rectangle covers it.
TEST(DeltaFrame, ReportsDamagedFrames) {
    const fliwriter::Chunk lc = fliwriter::LcRaw(0, 1, {1, 3, 2, 0x55, 0x56});
    const fliwriter::Chunk colour = fliwriter::ColorPackets({{9, 1, {0, 63, 0}}});
    // clang-format off
    const struct {
        const char* what;
        std::vector<fliwriter::Chunk> chunks;
        size_t cutInto;  // bytes cut from the end of record 2 (record 3 is always cut)
        bool lcApplied, colourApplied;
        fliwriter::Rect rect;
        FlicStatus status;
        std::optional<std::int16_t> chunkCount = {};  // the frame's chunks field, when not the count of chunks
    } cases[] = {
        {"chunk size 5", {lc, fliwriter::Raw(FLI_LC, {}, 5)}, 0, true, false, {3, 199, 5, 200}, FlicStatus::Damaged},
        {"chunk size 0", {colour, fliwriter::Raw(FLI_LC, {}, 0)}, 0, false, true, {0, 0, kW, kH}, FlicStatus::Damaged},
        {"chunk size 0x10004 (4 in 16 bits)", {lc, fliwriter::Raw(FLI_LC, {}, 0x10004)}, 0, true, false, {3, 199, 5, 200}, FlicStatus::Damaged},
        {"file ends in a chunk's data", {colour, lc, fliwriter::Raw(FLI_LC, Bytes(100, 0))}, 50, true, true,
         {0, 0, kW, kH}, FlicStatus::Truncated},
        {"file ends in a chunk header", {lc, fliwriter::Raw(FLI_LC, Bytes(100, 0))}, 103, true, false,
         {3, 199, 5, 200}, FlicStatus::Truncated},
        {"file ends in the frame header", {lc}, lc.data.size() + 6 + 8, false, false,
         {kW, kH, 0, 0}, FlicStatus::Truncated},
        {"chunk count beyond the chunks", {lc}, 0, true, false, {3, 199, 5, 200}, FlicStatus::Truncated, 2},
    };
    // clang-format on
    for (const bool mapped : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(mapped ? "in memory" : "from the file");
            fliwriter::Frame fr = FrameOf(c.chunks);
            fr.chunkCount = c.chunkCount;
            Fixture fx(fr);
            Bytes bytes = fx.bytes;
            bytes.resize(fx.record3 - c.cutInto);
            Player p(bytes, mapped);
            ASSERT_TRUE(p.ok()) << c.what;
            const Bytes picture = p.picture();
            const Bytes entries = p.entries();
            EXPECT_FALSE(p.step()) << c.what;
            EXPECT_EQ(p.status(), c.status) << c.what;
            Bytes expPicture = picture, expEntries = entries;
            if (c.lcApplied) expPicture[3] = 0x55, expPicture[4] = 0x56;
            if (c.colourApplied) SetEntry(expEntries, 9, {0, 255, 0});
            EXPECT_EQ(p.picture(), expPicture) << c.what;
            EXPECT_EQ(p.entries(), expEntries) << c.what;
            EXPECT_EQ(p.rect(), c.rect) << c.what;
        }
}

TEST(DeltaFrame, ReportsAFailedAllocation) {
    const fliwriter::Chunk lc1 = fliwriter::LcRaw(0, 1, {1, 3, 1, 0x55});
    const fliwriter::Chunk lc2 = fliwriter::LcRaw(1, 1, {1, 3, 1, 0x66});
    for (ULONG k = 0; k < 2; ++k) {
        Fixture fx(FrameOf({lc1, lc2}));
        Player p(fx.bytes);
        ASSERT_TRUE(p.ok());
        Bytes expected = p.picture();
        if (k == 1) expected[3] = 0x55;
        const ULONG before = KernelTestFailedAllocations();
        KernelTestFailAllocations(k, 1);
        const BOOL ok = p.step();
        KernelTestFailAllocations(0, 0);
        EXPECT_EQ(KernelTestFailedAllocations(), before + 1);
        EXPECT_FALSE(ok) << "allocation " << k + 1;
        EXPECT_EQ(p.status(), FlicStatus::NoMemory) << "allocation " << k + 1;
        EXPECT_EQ(p.picture(), expected) << "allocation " << k + 1;
        const fliwriter::Rect applied = k == 0 ? fliwriter::Rect{kW, kH, 0, 0} : fliwriter::Rect{3, 199, 4, 200};
        EXPECT_EQ(p.rect(), applied);
    }
}

namespace {

// One FLI_LC packet as a test writes it: column skip, then literal bytes or a
// run of len copies of one value.
struct Packet {
    int skip;
    bool run;
    int len;
};

// Lines of packets, their body bytes and the picture they give, written
// byte by byte here (file order, top line first) as the reference.
struct LcLines {
    Bytes body;
    Bytes picture;
    fliwriter::Rect rect;
};

LcLines WriteLines(const Bytes& before, int cx, int cy, const std::vector<std::vector<Packet>>& lines) {
    LcLines out{{}, before, fliwriter::EmptyRect(cx, cy)};
    std::uint8_t value = 0x31;
    for (size_t y = 0; y < lines.size(); ++y) {
        out.body.push_back(static_cast<std::uint8_t>(lines[y].size()));
        int x = 0, xBegin = -1;
        for (const Packet& p : lines[y]) {
            x += p.skip;
            if (xBegin < 0) xBegin = x;
            out.body.push_back(static_cast<std::uint8_t>(p.skip));
            out.body.push_back(static_cast<std::uint8_t>(p.run ? 256 - p.len : p.len));
            if (p.run) out.body.push_back(value);
            for (int i = 0; i < p.len; ++i, ++x) {
                const std::uint8_t v = p.run ? value : static_cast<std::uint8_t>(value + 7 * i);
                if (!p.run) out.body.push_back(v);
                if (x < cx) out.picture[y * cx + static_cast<size_t>(x)] = v;
            }
            value = static_cast<std::uint8_t>(value * 5 + 3);
        }
        if (xBegin >= 0) {
            const int row = cy - 1 - static_cast<int>(y);
            out.rect.xLeft = std::min(out.rect.xLeft, xBegin);
            out.rect.xRight = std::max(out.rect.xRight, std::min(x, cx));
            out.rect.yBottom = std::min(out.rect.yBottom, row);
            out.rect.yTop = std::max(out.rect.yTop, row + 1);
        }
    }
    return out;
}

// n packets of one kind and length, skip apart (the first after first).
std::vector<Packet> Equal(int n, int first, int skip, bool run, int len) {
    std::vector<Packet> line;
    for (int i = 0; i < n; ++i) line.push_back(Packet{i == 0 ? first : skip, run, len});
    return line;
}

template <typename... Lines>
std::vector<Packet> Joined(Lines... parts) {
    std::vector<Packet> line;
    (line.insert(line.end(), parts.begin(), parts.end()), ...);
    return line;
}

}  // namespace

// Short packets closer together than 8 pixels, equal ones along a whole line
// and mixed ones, literals and runs of 0 to 9 pixels, up to and past the end
// of the line: every pixel as written, the pixels between them kept.
TEST(DeltaFrame, ClosePacketsChangeOnlyTheirPixels) {
    constexpr int cx = 61, cy = 12;
    const Bytes image = TestImage(cx, cy, 4);
    std::vector<std::vector<std::vector<Packet>>> frames;
    for (bool run : {false, true})
        for (int len = run ? 1 : 0; len <= 9; ++len)
            for (int skip : {0, 1, 3, 5, 7, 8}) {
                // a whole line of equal packets, a line of them that ends in
                // other packets, and a line that starts otherwise
                const int n = std::min(255, (cx + 10) / std::max(1, len + skip));
                frames.push_back(
                    {Equal(n, skip, skip, run, len),
                     Joined(Equal(6, 2, skip, run, len), Equal(3, 1, 1, !run, 3), Equal(2, skip, skip, run, len)),
                     Joined(Equal(1, 0, 0, !run, 9), Equal(n / 2, skip, skip, run, len))});
            }
    // lines of unequal short packets at random steps
    std::uint32_t seed = 12345;
    auto next = [&](int m) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<std::uint32_t>(m));
    };
    for (int f = 0; f < 8; ++f) {
        std::vector<std::vector<Packet>> lines;
        for (int y = 0; y < cy; ++y) {
            std::vector<Packet> line;
            for (int i = 0, n = 4 + next(20); i < n; ++i) line.push_back(Packet{next(6), next(3) == 0, 1 + next(8)});
            lines.push_back(line);
        }
        frames.push_back(lines);
    }
    for (size_t f = 0; f < frames.size(); ++f) {
        const LcLines lc = WriteLines(image, cx, cy, frames[f]);
        fliwriter::File file = FileWith(cx, cy, image, TestPalette(), {});
        file.frames.push_back(FrameOf({fliwriter::LcRaw(0, static_cast<std::int16_t>(frames[f].size()), lc.body)}));
        Player p(fliwriter::Serialize(file));
        ASSERT_TRUE(p.ok()) << "frame " << f;
        ASSERT_TRUE(p.step()) << "frame " << f;
        EXPECT_EQ(p.picture(), lc.picture) << "frame " << f;
        EXPECT_EQ(p.rect(), lc.rect) << "frame " << f;
    }
}

namespace {

// Read calls from this offset on fail with EIO.
std::atomic<long long> g_eioFrom{-1};

long EioFrom(int fd, const struct iovec* iov, int cnt) {
    const long long from = g_eioFrom.load();
    if (from >= 0 && ::lseek(fd, 0, SEEK_CUR) >= from) {
        errno = EIO;
        return -1;
    }
    return ::readv(fd, iov, cnt);
}

}  // namespace

// The reason of a frame that fails is the decoder's own: an input error
// inside a frame record is CannotRead, not a guess from reading on.
TEST(DeltaFrame, AnInputErrorInAFrameCannotBeRead) {
    // a chunk larger than the read-ahead, so that the record is read by calls of its own
    Fixture fx(FrameOf({fliwriter::Raw(0x77, Bytes(40000, 1))}));
    Player p(fx.bytes);
    ASSERT_TRUE(p.ok());
    g_eioFrom = static_cast<long long>(p.tell());
    KernelTestSetReadHook(EioFrom);
    const BOOL ok = p.step();
    KernelTestSetReadHook(nullptr);
    g_eioFrom = -1;
    EXPECT_FALSE(ok);
    EXPECT_EQ(p.status(), FlicStatus::CannotRead);
}
