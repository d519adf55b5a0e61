// The first-frame decoder: FLI_BRUN line rules, FLI_COPY, clipping.
#include "flic_support.h"

namespace fliwriter = zoetra::fliwriter;

using namespace zoetra::test::flic;
using fliwriter::Bytes;

namespace {

FLICHEADER Header(int cx, int cy) {
    FLICHEADER h{};
    h.magic = FLI_MAGIC;
    h.width = static_cast<SHORT>(cx);
    h.height = static_cast<SHORT>(cy);
    h.depth = 8;
    return h;
}

// Decodes data as a chunk of the given type into a cx x cy buffer preset to
// 0xEE. The data block is allocated at exactly its length, so the address
// sanitizer catches any read past it.
Bytes Decode(USHORT type, const Bytes& data, int cx, int cy) {
    FLICHEADER h = Header(cx, cy);
    CHUNKHEADER ch{static_cast<ULONG>(data.size() + 6), type};
    std::vector<BYTE> block(data);
    Bytes frame(static_cast<size_t>(std::max(cx * cy, 0)), 0xEE);
    DecodeFirstFrame(frame.data(), block.empty() ? nullptr : block.data(), &h, &ch);
    return frame;
}

// A line's bytes, followed by a second line of runs of 0x11.
Bytes WithNextLine(Bytes line, int cx) {
    const int packets = (cx + 126) / 127;
    line.push_back(static_cast<std::uint8_t>(packets));
    for (int x = 0; x < cx; x += 127) line.insert(line.end(), {static_cast<std::uint8_t>(std::min(127, cx - x)), 0x11});
    return line;
}

}  // namespace

// One line under test (file line 0, so buffer row 1) and a second line that
// shows where the next line's bytes were taken from.
TEST(FirstFrameBrun, LineRules) {
    const Bytes lit128 = [] {
        Bytes b{1, 0x80};
        for (int i = 0; i < 128; ++i) b.push_back(static_cast<std::uint8_t>(i));
        return b;
    }();
    const Bytes row128 = [] {
        Bytes b;
        for (int i = 0; i < 128; ++i) b.push_back(static_cast<std::uint8_t>(i));
        return b;
    }();
    const struct {
        const char* what;
        int cx;
        Bytes line;
        Bytes row;
    } cases[] = {
        {"0x80 copies 128 bytes", 128, lit128, row128},
        {"0x7F repeats 127 times", 127, {1, 0x7F, 9}, Bytes(127, 9)},
        {"0xFF copies one byte", 1, {1, 0xFF, 42}, {42}},
        {"0x00 consumes its value and writes nothing", 3, {2, 0x00, 99, 3, 4}, {4, 4, 4}},
        {"6 pixels: a run of three 9s and three literals", 6, {2, 3, 9, 0xFD, 1, 2, 3}, {9, 9, 9, 1, 2, 3}},
        {"4 pixels: count byte 0 is passed over", 4, {0, 1, 4, 7}, {7, 7, 7, 7}},
        {"4 pixels: a second packet count when the line is short", 4, {1, 2, 5, 1, 2, 6}, {5, 5, 6, 6}},
        {"4 pixels: the line ends at its width, packets left over are consumed",
         4,
         {3, 4, 8, 2, 9, 1, 7},
         {8, 8, 8, 8}},
        {"a run past the line's end is cut", 4, {1, 10, 3}, {3, 3, 3, 3}},
        {"literals past the line's end are cut and consumed", 3, {1, 0xFB, 1, 2, 3, 4, 5}, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        const Bytes frame = Decode(FLI_BRUN, WithNextLine(c.line, c.cx), c.cx, 2);
        const Bytes row1(frame.begin() + c.cx, frame.end());
        EXPECT_EQ(row1, c.row) << c.what;
        EXPECT_EQ(Bytes(frame.begin(), frame.begin() + c.cx), Bytes(c.cx, 0x11)) << c.what << ": next line";
    }
}

TEST(FirstFrameBrun, StopsWhereTheDataEnd) {
    const struct {
        const char* what;
        Bytes data;
        Bytes frame;  // 3 x 2, bottom row first
    } cases[] = {
        {"no data", {}, Bytes(6, 0xEE)},
        {"after a packet count", {1}, Bytes(6, 0xEE)},
        {"before a run's value", {1, 3}, Bytes(6, 0xEE)},
        {"inside literals", {1, 0xFD, 5, 6}, {0xEE, 0xEE, 0xEE, 5, 6, 0xEE}},
        {"after the first line", {1, 3, 8, 1}, {0xEE, 0xEE, 0xEE, 8, 8, 8}},
    };
    for (const auto& c : cases) EXPECT_EQ(Decode(FLI_BRUN, c.data, 3, 2), c.frame) << c.what;
}

TEST(FirstFrameBrun, DecodesAWholePictureFromTheWriter) {
    const struct { int cx, cy; } sizes[] = {{320, 200}, {1, 1}, {300, 3}, {1000, 2}};
    for (const auto& s : sizes) {
        Bytes img = TestImage(s.cx, s.cy, 4);
        for (int x = 0; x < s.cx; x += 2) img[x] = static_cast<std::uint8_t>(x);  // literals in line 0
        if (s.cy > 1)  // runs of two in line 1: more than 255 packets on wide lines
            for (int x = 0; x < s.cx; ++x) img[s.cx + x] = (x / 2) % 2 ? 10 : 20;
        img.back() = 1;
        const fliwriter::Chunk c = fliwriter::Brun(img, s.cx, s.cy);
        EXPECT_EQ(Decode(FLI_BRUN, c.data, s.cx, s.cy), fliwriter::FlipLines(img, s.cx, s.cy)) << s.cx << "x" << s.cy;
        // everything is decoded from the data: one byte less and the last pixel stays
        Bytes cut(c.data.begin(), c.data.end() - 1);
        EXPECT_NE(Decode(FLI_BRUN, cut, s.cx, s.cy), fliwriter::FlipLines(img, s.cx, s.cy));
    }
}

TEST(FirstFrameCopy, FileLinesGoBottomUp) {
    const int cx = 320, cy = 200;
    const Bytes img = TestImage(cx, cy, 9);
    const Bytes frame = Decode(FLI_COPY, img, cx, cy);
    EXPECT_EQ(Bytes(frame.begin() + 199 * cx, frame.end()), Bytes(img.begin(), img.begin() + cx));
    EXPECT_EQ(frame, fliwriter::FlipLines(img, cx, cy));
    // short data: the lines that are there
    const Bytes part = Decode(FLI_COPY, Bytes(img.begin(), img.begin() + 2 * cx + 5), cx, cy);
    EXPECT_EQ(Bytes(part.begin() + 198 * cx, part.end()), Bytes(frame.begin() + 198 * cx, frame.end()));
    EXPECT_EQ(Bytes(part.begin() + 197 * cx, part.begin() + 197 * cx + 5),
              Bytes(img.begin() + 2 * cx, img.begin() + 2 * cx + 5));
    EXPECT_EQ(part[197 * cx + 5], 0xEE);
}

TEST(FirstFrame, WritesNothingForOtherTypesOrNoPicture) {
    const struct {
        const char* what;
        USHORT type;
        int cx, cy;
    } cases[] = {
        {"FLI_BLACK", FLI_BLACK, 4, 4}, {"FLI_LC", FLI_LC, 4, 4},
        {"FLI_COLOR", FLI_COLOR, 4, 4}, {"type 0", 0, 4, 4},
        {"height 0", FLI_BRUN, 4, 0},   {"width 0", FLI_BRUN, 0, 4},
        {"width -4", FLI_BRUN, -4, 4},
    };
    for (const auto& c : cases) {
        const int n = std::max(c.cx * c.cy, 0);
        EXPECT_EQ(Decode(c.type, Bytes(64, 1), c.cx, c.cy), Bytes(static_cast<size_t>(n), 0xEE)) << c.what;
    }
}
