// Fonts by the platform's names, measurement, drawing, mnemonics, code page 437.
#include "text/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace zoetra::text;

namespace {

// Keeps only what follows the last slash, so that the font checks don't depend on the folder the
// fonts are installed in. A path without a slash comes back unchanged.
std::string Base(const char* path) {
    std::string s(path);
    std::size_t slash = s.rfind('/');
    return slash == std::string::npos ? s : s.substr(slash + 1);
}

// A surface with a sentinel margin past each row's end.
struct Canvas {
    // stride counts pixels, not bytes, and is 8 more than the width. It must stay declared before
    // px, whose size is computed from it during construction.
    int cx, cy, stride;
    std::vector<std::uint32_t> px;
    // The top byte is not 0, unlike in the 24-bit colours these tests draw with, so a drawn pixel
    // can't pass for padding.
    static constexpr std::uint32_t kPad = 0xDEADBEEF;
    // The whole buffer is filled with the sentinel first and then the visible part is painted
    // over, which leaves only the 8 pixels behind each row as padding.
    Canvas(int w, int h, std::uint32_t bg) : cx(w), cy(h), stride(w + 8), px(static_cast<size_t>(stride) * h, kPad) {
        for (int y = 0; y < cy; ++y)
            for (int x = 0; x < cx; ++x) at(x, y) = bg;
    }
    std::uint32_t& at(int x, int y) { return px[static_cast<size_t>(y) * stride + x]; }
    // The view points into px, so the canvas must outlive any use of it.
    Surface view() { return Surface{px.data(), cx, cy, stride}; }
    // A run that goes up to 8 pixels past the right edge lands here instead of in the next row.
    // One that starts left of column 0 hits the margin of the row above.
    bool paddingIntact() const {
        for (int y = 0; y < cy; ++y)
            for (int x = cx; x < stride; ++x)
                if (px[static_cast<size_t>(y) * stride + x] != kPad) return false;
        return true;
    }
};

constexpr std::uint32_t kWhite = 0xFFFFFF;

}  // namespace

TEST(TextFonts, PlatformNamesMapToPinnedFaces) {
    struct Case {
        const char* name;
        const char* file;
        const char* family;
        int points;
    } cases[] = {
        {"14.Tms Rmn", "DejaVuSerif.ttf", "DejaVu Serif", 14},
        {"12.Helv", "DejaVuSans.ttf", "DejaVu Sans", 12},
        {"10.System Proportional", "DejaVuSans.ttf", "DejaVu Sans", 10},
        {"10.tms rmn", "DejaVuSerif.ttf", "DejaVu Serif", 10},
        {"8.Times New Roman", "DejaVuSerif.ttf", "DejaVu Serif", 8},
        {"10.Courier", "DejaVuSansMono.ttf", "DejaVu Sans Mono", 10},
        {"12.Helv Bold", "DejaVuSans-Bold.ttf", "DejaVu Sans", 12},
        {"12.Tms Rmn Italic", "DejaVuSerif-Italic.ttf", "DejaVu Serif", 12},
        {"10.No Such Face Anywhere", "DejaVuSans.ttf", "DejaVu Sans", 10},
        {"10.DejaVu Sans Mono", "DejaVuSansMono.ttf", "DejaVu Sans Mono", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Font* f = FontFromNameSize(c.name);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(Base(FontFile(f)), c.file);
        // The family carries no style, so "12.Helv" and "12.Helv Bold" agree here. Only the file
        // name above tells the bold face from the regular one.
        EXPECT_STREQ(FontFamily(f), c.family);
        EXPECT_EQ(FontPoints(f), c.points);
    }
    // These compare pointers: asking twice for one face and size must give the same Font object,
    // by whichever name it was asked for.
    EXPECT_EQ(SystemFont(), FontFromNameSize("10.System Proportional"));
    EXPECT_EQ(FontFromNameSize("12.Helv"), FontFromFace("Helvetica", 12));  // one font per face and size
    // a presentation parameter's value with its zero byte
    EXPECT_EQ(FontFromNameSize(std::string_view("12.Helv\0", 8)), FontFromNameSize("12.Helv"));
}

TEST(TextFonts, MalformedNamesGiveNoFont) {
    // A good name is a size in digits, a dot and a face that isn't blank. Sizes 0 and 256 are both
    // refused, as are a sign, a letter or a blank within the number.
    for (const char* bad :
         {"", "Helv", ".Helv", "14.", "14. ", "0.Helv", "256.Helv", "1234.Helv", "x4.Helv", "-4.Helv", "1 4.Helv"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(FontFromNameSize(bad), nullptr);
    }
    EXPECT_EQ(FontFromFace("Helv", 0), nullptr);
    EXPECT_EQ(FontFromFace("", 10), nullptr);
}

TEST(TextFonts, SizesFollowPointsAt96Dpi) {
    // At 96 dpi a point is 96 / 72 pixels, rounded to whole pixels: 14 points are 18.67 and give
    // 19, 12 give 16, and 10 are 13.33 and give 13.
    EXPECT_EQ(Metrics(FontFromNameSize("14.Tms Rmn")).emHeight, 19);
    EXPECT_EQ(Metrics(FontFromNameSize("12.Helv")).emHeight, 16);
    EXPECT_EQ(Metrics(SystemFont()).emHeight, 13);

    for (const char* face : {"Helv", "Tms Rmn"}) {
        SCOPED_TRACE(face);
        FontMetrics prev{};
        int prevWidth = 0;
        for (int pt = 6; pt <= 36; pt += 2) {
            const Font* f = FontFromFace(face, pt);
            ASSERT_NE(f, nullptr);
            const FontMetrics& m = Metrics(f);
            EXPECT_EQ(m.height, m.ascent + m.descent);
            EXPECT_GE(m.height, m.emHeight);
            EXPECT_GE(m.underlineOffset, 1);
            // The underline has to fit inside the descent, or it would be drawn below the box that
            // height describes.
            EXPECT_LE(m.underlineOffset + m.underlineThickness, m.descent);
            EXPECT_GT(m.avgCharWidth, 0);
            EXPECT_GE(m.maxCharWidth, m.avgCharWidth);
            // Height and average width may stay equal from one size to the next because they are
            // whole pixels. The width of a long string must really grow, so that check further
            // down is strict.
            EXPECT_GE(m.height, prev.height);
            EXPECT_GE(m.avgCharWidth, prev.avgCharWidth);
            int w = TextWidth(f, "Animation Player");
            EXPECT_GT(w, prevWidth);
            prev = m;
            prevWidth = w;
        }
    }
}

TEST(TextMeasure, WidthsAddUpAndMarkersTakeNoRoom) {
    const Font* f = FontFromNameSize("12.Helv");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(TextWidth(f, ""), 0);
    // Widths add up across the join, so a caller can measure a text in parts.
    EXPECT_EQ(TextWidth(f, "About...Ctrl+A"), TextWidth(f, "About...") + TextWidth(f, "Ctrl+A"));
    EXPECT_EQ(TextWidth(f, "A~bout...", TF_MNEMONIC), TextWidth(f, "About..."));
    EXPECT_EQ(TextWidth(f, "A~bout..."), TextWidth(f, "A~bout...", 0));
    EXPECT_GT(TextWidth(f, "A~bout..."), TextWidth(f, "About..."));  // without the flag "~" is a character
    // With the flag a doubled marker stands for one "~" character, while a lone one at the end, as
    // in the next check, takes no room.
    EXPECT_EQ(TextWidth(f, "a~~b", TF_MNEMONIC), TextWidth(f, "a~b"));
    EXPECT_EQ(TextWidth(f, "ab~", TF_MNEMONIC), TextWidth(f, "ab"));
    EXPECT_EQ(TextWidth(f, "a\tb\r\n\x7F"), TextWidth(f, "ab"));  // control bytes
    EXPECT_GT(TextWidth(f, "\x82"), 0);                           // e acute
    EXPECT_EQ(TextWidth(nullptr, "abc"), 0);

    // The limit is taken from a real prefix, so the checks sit exactly on the edge: three
    // characters fit at this width, and one pixel less drops the third one whole.
    const int wHel = TextWidth(f, "Hel");
    EXPECT_EQ(TextFit(f, "Hello", wHel), 3u);
    EXPECT_EQ(TextFit(f, "Hello", wHel - 1), 2u);
    EXPECT_EQ(TextFit(f, "Hello", 0), 0u);
    EXPECT_EQ(TextFit(f, "Hello", 100000), 5u);
    EXPECT_EQ(TextFit(f, "~File", TextWidth(f, "F"), TF_MNEMONIC), 2u);  // the marker goes with its letter
}

TEST(TextDraw, InkStaysInsideTheMeasuredBox) {
    for (const char* name : {"14.Tms Rmn", "12.Helv", "10.System Proportional"}) {
        for (const char* text : {"Animation Player - 1.00", "gjpqy|_\xC4\xB3\xDB\x8F\x90", "W"}) {
            SCOPED_TRACE(std::string(name) + " / " + text);
            const Font* f = FontFromNameSize(name);
            ASSERT_NE(f, nullptr);
            const FontMetrics& m = Metrics(f);
            Canvas c(400, 60, kWhite);
            const int x = 20, baseline = 35;
            const int w = DrawText(f, c.view(), Rect{0, 0, c.cx, c.cy}, x, baseline, 0x000000, text);
            EXPECT_EQ(w, TextWidth(f, text));
            // Counting the inked pixels keeps the checks in the loop from passing on an empty
            // picture.
            int ink = 0;
            for (int yy = 0; yy < c.cy; ++yy)
                for (int xx = 0; xx < c.cx; ++xx) {
                    if (c.at(xx, yy) == kWhite) continue;
                    ++ink;
                    // a glyph may overhang its advance by a pixel at either end
                    EXPECT_GE(xx, x - 1);
                    EXPECT_LT(xx, x + w + 1);
                    // The box covers the rows from baseline - ascent up to but not including
                    // baseline + descent, which makes ascent + descent = height rows.
                    EXPECT_GE(yy, baseline - m.ascent);
                    EXPECT_LT(yy, baseline + m.descent);
                }
            EXPECT_GT(ink, 10);
            EXPECT_TRUE(c.paddingIntact());
        }
    }
}

TEST(TextDraw, ColourIsBlendedOverTheBackground) {
    const Font* f = FontFromNameSize("14.Tms Rmn");
    ASSERT_NE(f, nullptr);
    Canvas c(300, 40, kWhite);
    const std::uint32_t green = 0x008000;  // dark green
    DrawText(f, c.view(), Rect{0, 0, c.cx, c.cy}, 5, 28, green, "HIIIH");
    int solid = 0, partial = 0;
    // This walks the raw buffer, margins included, so padding has to be skipped along with the
    // background.
    for (std::uint32_t p : c.px) {
        if (p == Canvas::kPad || p == kWhite) continue;
        const std::uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        // Red and blue both fall from 255 to 0 with growing coverage, so they stay equal, while
        // green falls only from 255 to 128. At half coverage a pixel is near (128, 192, 128).
        EXPECT_EQ(r, b);  // a mix of white and pure green
        EXPECT_GE(g, 0x80u);
        EXPECT_LE(r, 0xFFu);
        if (p == green)
            ++solid;
        else
            ++partial;
    }
    EXPECT_GT(solid, 20);   // stems of H and I are fully covered
    EXPECT_GT(partial, 0);  // anti-aliased edges
}

TEST(TextDraw, NothingOutsideTheClipAndClippedPartsUnchanged) {
    const Font* f = FontFromNameSize("12.Helv");
    ASSERT_NE(f, nullptr);
    const char* text = "Clipped text, clipped well";
    // The unclipped drawing is the reference. Inside the clip every pixel must match it, so
    // clipping may neither shift a glyph nor change its edges.
    Canvas full(300, 40, kWhite);
    DrawText(f, full.view(), Rect{0, 0, full.cx, full.cy}, 10, 25, 0, text);

    const Rect clip{40, 12, 100, 10};
    Canvas part(300, 40, kWhite);
    DrawText(f, part.view(), clip, 10, 25, 0, text);
    for (int y = 0; y < part.cy; ++y)
        for (int x = 0; x < part.cx; ++x) {
            bool inside = x >= clip.x && x < clip.x + clip.cx && y >= clip.y && y < clip.y + clip.cy;
            // ASSERT stops at the first wrong pixel; the canvas has 12,000 of them, and each could
            // otherwise report a failure.
            ASSERT_EQ(part.at(x, y), inside ? full.at(x, y) : kWhite) << x << "," << y;
        }

    // Pens and clips beyond every edge of the surface touch nothing outside it.
    struct Odd {
        // The rows cover pens off each side, a clip of negative size, and sums that don't fit an
        // int: 2147483000 + 2000 is above 2147483647.
        Rect clip;
        int x, baseline;
    } odd[] = {
        {{-50, -50, 1000, 1000}, -7, 3},
        {{-50, -50, 1000, 1000}, 280, 45},
        {{0, 0, 300, 40}, -100000, 20},
        {{0, 0, 300, 40}, 10, -100000},
        {{0, 0, -5, -5}, 10, 25},
        {{2147483000, 0, 2000, 40}, 10, 25},
        {{0, 0, 2147483647, 2147483647}, 2147480000, 2147480000},
    };
    for (const Odd& o : odd) {
        Canvas c(300, 40, kWhite);
        DrawText(f, c.view(), o.clip, o.x, o.baseline, 0, text, TF_MNEMONIC);
        EXPECT_TRUE(c.paddingIntact());
    }
    // No pixels at all: nothing is drawn, the advance is still reported.
    EXPECT_EQ(DrawText(f, Surface{nullptr, 0, 0, 0}, Rect{0, 0, 10, 10}, 0, 10, 0, "ab"), TextWidth(f, "ab"));
}

TEST(TextDraw, MnemonicIsUnderlinedUnderItsCharacter) {
    const Font* f = FontFromNameSize("10.System Proportional");
    ASSERT_NE(f, nullptr);
    const FontMetrics& m = Metrics(f);
    Canvas c(200, 30, kWhite);
    const int x = 10, baseline = 18;
    DrawText(f, c.view(), Rect{0, 0, c.cx, c.cy}, x, baseline, 0x000000, "A~bout", TF_MNEMONIC);
    // The line should run from the end of "A" to the end of "Ab". Both are measured without the
    // marker, since it takes no room in the drawn text.
    const int u0 = x + TextWidth(f, "A"), u1 = x + TextWidth(f, "Ab");
    // The letters of "About" have no descenders, so these rows should hold the underline and
    // nothing else.
    for (int row = baseline + m.underlineOffset; row < baseline + m.underlineOffset + m.underlineThickness; ++row)
        for (int xx = 0; xx < c.cx; ++xx)
            EXPECT_EQ(c.at(xx, row), (xx >= u0 && xx < u1) ? 0x000000u : kWhite) << xx << "," << row;

    // Without the flag nothing is underlined and the "~" is drawn.
    Canvas plain(200, 30, kWhite);
    DrawText(f, plain.view(), Rect{0, 0, plain.cx, plain.cy}, x, baseline, 0, "About");
    // The row is white for the same letters without a marker, so the ink found there before was
    // the underline.
    for (int xx = 0; xx < plain.cx; ++xx) EXPECT_EQ(plain.at(xx, baseline + m.underlineOffset), kWhite);
}

TEST(TextMnemonic, IndexAndCharacter) {
    // clang-format off
    struct Case {
        const char* text;
        // Counts bytes in the raw text, markers included, up to the character behind the marker.
        // In "a~~b~c" the doubled pair is skipped and "c" is at 5. The first marker with a
        // character wins, and -1 means that there is none; a tab or the end of the text doesn't
        // count as one.
        int index;
        // The character as a Unicode value with its case kept, so byte 0x82 gives 0x00E9. It is 0
        // where the index is -1.
        std::uint32_t ch;
    } cases[] = {
        {"A~bout...\tCtrl+A", 2, 'b'}, {"E~xit\tAlt+F4", 2, 'x'}, {"~File", 1, 'F'}, {"~~x", -1, 0},
        {"a~~b~c", 5, 'c'},            {"abc~", -1, 0},           {"~", -1, 0},     {"~\tx", -1, 0},
        {"~\x82t\x82", 1, 0x00E9},     {"~a~b", 1, 'a'},          {"", -1, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MnemonicIndex(c.text), c.index);
        EXPECT_EQ(MnemonicChar(c.text), c.ch);
    }
}

TEST(TextTabs, SplitAtFirstTab) {
    TabSplit s = SplitAtTab("A~bout...\tCtrl+A");
    EXPECT_EQ(s.left, "A~bout...");
    EXPECT_EQ(s.right, "Ctrl+A");
    s = SplitAtTab("E~xit");
    EXPECT_EQ(s.left, "E~xit");
    EXPECT_TRUE(s.right.empty());
    s = SplitAtTab("a\tb\tc");
    EXPECT_EQ(s.left, "a");
    // Only the first tab is taken out; any further one stays in the right part.
    EXPECT_EQ(s.right, "b\tc");
}

TEST(TextCodePage, Cp437Bytes) {
    struct Case {
        unsigned char byte;
        std::uint32_t u;
    } cases[] = {{0x41, 'A'},    {0x7E, '~'},    {0x0A, 0x0A},   {0x80, 0x00C7}, {0x82, 0x00E9},
                 {0x9E, 0x20A7}, {0xB3, 0x2502}, {0xC4, 0x2500}, {0xDB, 0x2588}, {0xE1, 0x00DF},
                 {0xE3, 0x03C0}, {0xF8, 0x00B0}, {0xFE, 0x25A0}, {0xFF, 0x00A0}};
    for (const Case& c : cases) EXPECT_EQ(Cp437ToUnicode(c.byte), c.u) << std::hex << int(c.byte);

    char buf[16];
    // Three plain letters and two bytes for the accented one make 5. The closing zero is written
    // but not counted.
    EXPECT_EQ(Cp437ToUtf8("Caf\x82", buf, sizeof buf), 5u);
    EXPECT_STREQ(buf, "Caf\xC3\xA9");
    EXPECT_EQ(Cp437ToUtf8("\xB3", buf, sizeof buf), 3u);
    EXPECT_STREQ(buf, "\xE2\x94\x82");
    // A character that does not fit whole is left out.
    std::memset(buf, 'x', sizeof buf);
    // Of 5 bytes one is kept for the closing zero. Three letters leave room for one more byte, and
    // the accented one needs two, so it is dropped whole.
    EXPECT_EQ(Cp437ToUtf8("Caf\x82", buf, 5), 3u);
    EXPECT_STREQ(buf, "Caf");
    // The first byte beyond the given size must keep its filler.
    EXPECT_EQ(buf[5], 'x');
    EXPECT_EQ(Cp437ToUtf8("abc", buf, 1), 0u);
    EXPECT_STREQ(buf, "");
    buf[0] = 'q';
    // With a size of 0 not even the closing zero may be written, which the "q" set before shows.
    EXPECT_EQ(Cp437ToUtf8("abc", buf, 0), 0u);
    EXPECT_EQ(buf[0], 'q');
}
