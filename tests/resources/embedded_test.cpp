// The resources as the built programs carry them, read back as an outsider
// would: the ELF section found with a reader of this test's own, the module's
// headers walked by hand, each template compared byte for byte with the
// layouts, and the sample animation played from the executable.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "api/kernel.h"
#include "api/runtime.h"
#include "flic_locator.h"
#include "flic_sequence.h"
#include "kernel_test_hooks.h"
#include "resources_support.h"

namespace craft = zoetra::test::craft;

namespace {

using craft::Bytes;
using craft::Get16;
using craft::Get32;
using craft::Get64;

// Opening at the end makes tellg give the file's size, so the buffer is right before the seek back
// to 0. A file that can't be opened gives an empty result, so callers compare or assert on the
// bytes rather than on an error.
Bytes ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    Bytes b(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return b;
}

// ---- the ELF section ------------------------------------------------------------

struct Section {
    bool found = false;
    std::uint32_t type = 0;
    std::uint64_t flags = 0, offset = 0, size = 0;
};

// Walks the section header table and resolves each name through the section name string table. The
// result keeps found == false when the file is not a little-endian ELF64, when the header table
// runs past its end, or when no name matches. The loop does not stop at a match, so with duplicate
// names the last one would win.
Section FindSection(const Bytes& f, const std::string& name) {
    Section s;
    if (f.size() < 64 || f[0] != 0x7F || f[1] != 'E' || f[4] != 2 || f[5] != 1) return s;  // ELF64, LE
    const std::uint64_t shoff = Get64(f, 0x28);
    const unsigned shent = Get16(f, 0x3A), shnum = Get16(f, 0x3C), shstr = Get16(f, 0x3E);
    if (shoff + std::uint64_t{shent} * shnum > f.size() || shstr >= shnum) return s;
    // The string table is itself a section: its header is number shstr, and the field at +24 of a
    // section header is the file offset of its contents.
    const std::uint64_t strOff = Get64(f, shoff + shstr * shent + 24);
    for (unsigned i = 0; i < shnum; ++i) {
        const size_t h = shoff + i * shent;
        const std::string n(reinterpret_cast<const char*>(f.data() + strOff + Get32(f, h)));
        if (n != name) continue;
        // The fields are taken from +4, +8, +24 and +32 of the header. The load address at +16 is
        // left out, as the section is read from the file and not from memory.
        s = {true, Get32(f, h + 4), Get64(f, h + 8), Get64(f, h + 24), Get64(f, h + 32)};
    }
    return s;
}

// ---- the module, walked by hand ------------------------------------------------------

struct Entry {
    unsigned type, id;
    // pos is a byte offset from the start of the module, with the alignment shift already applied.
    // length is the 16-bit field of the segment table, widened.
    size_t pos, length;
    unsigned flags, minAlloc;
};

// Keeps its own copy of the module, so entries stay usable without the executable's bytes. dataOf
// copies again, while find returns a pointer into entries, valid only while that vector is
// unchanged.
struct Module {
    Bytes bytes;
    size_t newHeader = 0;
    unsigned shift = 0;
    std::vector<Entry> entries;
    Bytes dataOf(const Entry& e) const { return Bytes(bytes.begin() + e.pos, bytes.begin() + e.pos + e.length); }
    const Entry* find(unsigned type, unsigned id) const {
        for (const Entry& e : entries)
            if (e.type == type && e.id == id) return &e;
        return nullptr;
    }
};

// Finds the tables through the header whose offset stands at 0x3C. The table offsets in that
// header count from the header itself, not from the start of the module, hence the nh added to
// each.
Module Walk(const Bytes& m) {
    Module mod;
    mod.bytes = m;
    mod.newHeader = Get32(m, 0x3C);
    const size_t nh = mod.newHeader;
    const size_t seg = nh + Get16(m, nh + 0x22), res = nh + Get16(m, nh + 0x24), names = nh + Get16(m, nh + 0x26);
    mod.shift = m[nh + 0x32];
    // The counts come from the gaps between neighbouring tables: 8 bytes for a segment entry, 4
    // for a resource entry. Gaps of 40 and 20 bytes give 5 segments and 5 resources.
    const size_t s = (res - seg) / 8, n = (names - res) / 4;
    for (size_t i = 0; i < n; ++i) {
        // Resource i belongs to the i-th of the last n segments. With 7 segments and 5 resources,
        // resource 0 would be segment 2; with 5 and 5 the two indices are equal.
        const size_t e = seg + 8 * (s - n + i);
        mod.entries.push_back({Get16(m, res + 4 * i), Get16(m, res + 4 * i + 2),
                               static_cast<size_t>(Get16(m, e)) << mod.shift, Get16(m, e + 2), Get16(m, e + 4),
                               Get16(m, e + 6)});
    }
    return mod;
}

// Reads and parses the executable once for the whole suite. The tests share these statics and only
// read them, so they can run in any order.
class Embedded : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        exe_ = new Bytes(ReadWhole(ZOETRA_EXE));
        section_ = FindSection(*exe_, ".zoetra.res");
        ASSERT_TRUE(section_.found);
        // The module is cut out of the file here, so entry positions count from the start of the
        // section. To get a file position, add section_.offset.
        module_ =
            new Module(Walk(Bytes(exe_->begin() + section_.offset, exe_->begin() + section_.offset + section_.size)));
    }
    static void TearDownTestSuite() {
        delete exe_;
        delete module_;
    }
    // Some tests replace the kernel layer's command line to name another program. Restoring it
    // after each test keeps that from reaching the next one, even when an assertion ends a test
    // early.
    void TearDown() override { KernelTestRestoreCommandLine(); }

    static Bytes* exe_;
    static Section section_;
    static Module* module_;
};
Bytes* Embedded::exe_ = nullptr;
Section Embedded::section_;
Module* Embedded::module_ = nullptr;

// Little-endian bytes of the expected layouts, chained, through the one writer.
struct Le {
    // Each call appends here, so b.size() is also the offset of whatever is written next. The
    // dialog test computes its text offsets from that.
    Bytes b;
    Le& u8(unsigned v) {
        zoetra::bytes::Writer(b).u8(v);
        return *this;
    }
    Le& u16(unsigned v) {
        zoetra::bytes::Writer(b).u16(v);
        return *this;
    }
    Le& u32(std::uint32_t v) {
        zoetra::bytes::Writer(b).u32(v);
        return *this;
    }
    Le& str(const std::string& s) {  // with its zero byte
        zoetra::bytes::Writer(b).str(s);
        return *this;
    }
    Le& chars(const char* s) {  // without
        zoetra::bytes::Writer(b).append(s, std::strlen(s));
        return *this;
    }
};

// ---- the executables and the module ---------------------------------------------------

TEST_F(Embedded, BothProgramsCarryTheModuleAsANonLoadedSection) {
    const Bytes module = ReadWhole(RESOURCE_MODULE);
    // A module file that can't be read comes back empty and would compare equal to an empty
    // section, so that case is ruled out first.
    ASSERT_FALSE(module.empty());
    for (const char* exe : {ZOETRA_EXE, FLICDUMP_EXE}) {
        const Bytes f = ReadWhole(exe);
        const Section s = FindSection(f, ".zoetra.res");
        ASSERT_TRUE(s.found) << exe;
        EXPECT_EQ(s.type, 1u) << exe;         // PROGBITS: bytes in the file
        EXPECT_EQ(s.flags & 0x3, 0u) << exe;  // neither allocated nor writable
        EXPECT_EQ(Bytes(f.begin() + s.offset, f.begin() + s.offset + s.size), module) << exe;
    }
}

TEST_F(Embedded, ModuleHeadersAndTables) {
    const Bytes& m = module_->bytes;
    EXPECT_EQ(m[0], 'M');
    EXPECT_EQ(m[1], 'Z');
    const size_t nh = module_->newHeader;
    // The old header takes 64 bytes, its last four being the offset at 0x3C, so the new header
    // can't begin earlier.
    ASSERT_GE(nh, 64u);
    EXPECT_EQ(m[nh], 'N');
    EXPECT_EQ(m[nh + 1], 'E');
    EXPECT_EQ(Get16(m, nh + 0x1C), 5u);  // segments
    EXPECT_EQ(Get16(m, nh + 0x34), 5u);  // resource segments
    const size_t seg = nh + Get16(m, nh + 0x22), res = nh + Get16(m, nh + 0x24), names = nh + Get16(m, nh + 0x26);
    // Walk derives its counts from these gaps. Checking them against the two counts stated in the
    // header shows that both ways of counting agree.
    EXPECT_EQ(res - seg, 5u * 8);
    EXPECT_EQ(names - res, 5u * 4);
    // The name is stored with a length byte in front and no reliance on a zero byte: 6, then the
    // six letters.
    EXPECT_EQ(m[names], 6);
    EXPECT_EQ(std::string(m.begin() + names + 1, m.begin() + names + 7), "ZOETRA");

    const Bytes sample = ReadWhole(SAMPLE_FLI);
    struct Want {
        unsigned type, id, flags;
        size_t length;
    } const want[] = {{1, 300, 0x1CB1, 4080},
                      {3, 300, 0x1CB1, 74},
                      {8, 300, 0x0CB1, 10},
                      {0x4321, 302, 0x0CB1, sample.size()},
                      {4, 301, 0x1CB1, 504}};
    ASSERT_EQ(module_->entries.size(), 5u);
    // Resource data may begin only after the start of the names table. From there end moves to the
    // end of each entry, so padding between entries is accepted but going backwards or overlapping
    // is not.
    size_t end = names;
    for (size_t i = 0; i < 5; ++i) {
        const Entry& e = module_->entries[i];
        EXPECT_EQ(e.type, want[i].type) << i;
        EXPECT_EQ(e.id, want[i].id) << i;
        EXPECT_EQ(e.flags, want[i].flags) << i;
        // The table fields are 16 bits wide, so the expected length is cut to the same width
        // before comparing.
        EXPECT_EQ(e.length, want[i].length & 0xFFFF) << i;
        EXPECT_EQ(e.minAlloc, want[i].length & 0xFFFF) << i;
        EXPECT_EQ(e.pos % (size_t{1} << module_->shift), 0u) << i;  // aligned by the shift count
        EXPECT_GE(e.pos, end) << i;                                 // in order, no overlap
        end = e.pos + e.length;
    }
    EXPECT_LE(end, m.size());
    EXPECT_EQ(module_->dataOf(module_->entries[3]), sample);
}

// ---- the templates ---------------------------------------------------------------------

TEST_F(Embedded, MenuTemplate) {
    // clang-format off
    const Bytes want = Le()
                           .u16(74).u16(0).u16(437).u16(4).u16(1)
                           .u16(0x0011).u16(0).u16(0).str("~File")
                           .u16(52).u16(0).u16(437).u16(4).u16(2)
                           .u16(0x0001).u16(0).u16(301).str("A~bout...\tCtrl+A")
                           .u16(0x0040).u16(0).u16(0x8004).str("E~xit\tAlt+F4")
                           .b;
    // clang-format on
    ASSERT_EQ(want.size(), 74u);
    // The sizes in the layout nest. The outer 74 is 10 bytes of header, 6 of item words, 6 for
    // "~File" with its zero byte, and the 52 of the submenu. The submenu is 10 of header, then 6 +
    // 17 and 6 + 13 for its two items.
    EXPECT_EQ(module_->dataOf(*module_->find(3, 300)), want);
}

// Five words make the 10 bytes that the resource table states. The last one, 301, is the same
// number as on the About item of the menu, so key and menu item must change together.
TEST_F(Embedded, AcceleratorTable) {
    const Bytes want = Le().u16(1).u16(437).u16(0x0011).u16(0x0061).u16(301).b;
    EXPECT_EQ(module_->dataOf(*module_->find(8, 300)), want);
}

TEST_F(Embedded, AboutDialogTemplate) {
    const std::string notice = "Plays FLI animations in a loop";
    const std::string lines[3] = {"Run it as: zoetra file.fli", "Click the picture to pause", "Ctrl+A opens this box"};
    // The template's total of 504 depends on these text lengths: 30 + 26 + 26 + 21. Changing a
    // text fails here first, before the less readable byte comparison.
    EXPECT_EQ(notice.size() + lines[0].size() + lines[1].size() + lines[2].size(), 103u);

    // The variable area from offset 254, piece by piece in the given order.
    Le v;
    // Gives the offset, from the start of the template, of the next piece of v. It has to be
    // called before that piece is appended. The 254 is the fixed part: a 14-byte header and 8
    // items of 30 bytes.
    auto at = [&] { return static_cast<unsigned>(254 + v.b.size()); };
    const unsigned frameText = at();
    v.str("");
    const unsigned frameCtl = at();
    v.u32(0x00000100);
    const unsigned titleText = at();
    v.str("Animation Player - 1.00");
    const unsigned titlePres = at();
    // The first number counts the bytes after itself: 4 + 4 + 11 for the font entry with its zero
    // byte, and 4 + 4 + 4 for the second entry, which is 31.
    v.u32(31).u32(15).u32(11).str("14.Tms Rmn").u32(2).u32(4).u32(12);
    const unsigned noticeText = at();
    v.str(notice);
    const unsigned playerClass = at();
    v.str("FLIC CLASS");
    const unsigned playerText = at();
    v.str("#302");
    unsigned lineText[3], linePres[3];
    for (int i = 0; i < 3; ++i) {
        lineText[i] = at();
        v.str(lines[i]);
        linePres[i] = at();
        // Same shape with one entry: 4 + 4 + 8 gives 16. Each line gets its own copy, 20 bytes in
        // all, instead of sharing one.
        v.u32(16).u32(15).u32(8).str("12.Helv");
    }
    const unsigned okText = at();
    v.str("OK");

    Le t;
    t.u16(504).u16(0).u16(437).u16(14).u16(1).u16(0xFFFF).u16(0);
    auto item = [&](unsigned children, unsigned cchClass, unsigned cls, unsigned cchText, unsigned offText,
                    std::uint32_t style, unsigned x, unsigned y, unsigned cx, unsigned cy, unsigned id, unsigned pres,
                    unsigned ctl) {
        // A class is given either by number, with cchClass 0, or by name, with cchClass its length
        // and cls the offset of the text. "FLIC CLASS" uses the second form with length 10.
        t.u16(0).u16(children).u16(cchClass).u16(cls).u16(cchText).u16(offText).u32(style);
        t.u16(x).u16(y).u16(cx).u16(cy).u16(id).u16(pres).u16(ctl);
    };
    constexpr unsigned kNone = 0xFFFF;
    // The 7 says how many of the following items are children of the frame, so adding a control
    // means raising it, the 8 items in the fixed part and the 254 in at().
    item(7, 0, 1, 0, frameText, 0x80000000, 104, 41, 217, 142, 301, kNone, frameCtl);
    item(0, 0, 5, 23, titleText, 0x80000101, 3, 132, 211, 9, 0, titlePres, kNone);
    item(0, 0, 5, static_cast<unsigned>(notice.size()), noticeText, 0x80000101, 3, 122, 211, 8, 0, kNone, kNone);
    item(0, 10, playerClass, 4, playerText, 0x80000000, 3, 55, 211, 64, 0, kNone, kNone);
    const unsigned ys[3] = {43, 32, 21};
    for (int i = 0; i < 3; ++i)
        item(0, 0, 5, static_cast<unsigned>(lines[i].size()), lineText[i], 0x80000101, 3, ys[i], 211, 10, 0,
             linePres[i], kNone);
    item(0, 0, 3, 2, okText, 0x80020400, 90, 4, 38, 12, 1, kNone, kNone);
    // Confirms the base used by at(). If the fixed part had another size, every offset computed
    // above would be shifted by the difference.
    ASSERT_EQ(t.b.size(), 254u);
    t.b.insert(t.b.end(), v.b.begin(), v.b.end());
    ASSERT_EQ(t.b.size(), 504u);
    EXPECT_EQ(module_->dataOf(*module_->find(4, 301)), t.b);
}

// The icon's text pictures, read independently of the resource compiler.
struct TextPicture {
    int cx = 0, cy = 0;
    std::vector<int> px;  // -1 clear
};
// Legend lines map a character to a colour number, or to -1 for clear, and must precede the
// pictures that use them. Pixels are collected row by row from the top, without checking them
// against cx and cy; the test does that.
std::vector<TextPicture> ReadIconText() {
    std::ifstream in(ICON_TEXT);
    std::map<char, int> legend;
    std::vector<TextPicture> out;
    std::string line;
    TextPicture* cur = nullptr;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        std::string word;
        if (cur) {
            if (line == "end") {
                cur = nullptr;
                continue;
            }
            // Inside a picture each character is a pixel, '#' and blanks included, so the comment
            // rule below applies only between pictures. A character missing from the legend makes
            // at() throw, which fails the test.
            for (char c : line) cur->px.push_back(legend.at(c));
            continue;
        }
        if (!(w >> word) || word[0] == '#') continue;
        if (word == "colour") {
            std::string ch, v;
            w >> ch >> v;
            legend[ch[0]] = v == "clear" ? -1 : std::stoi(v);
        } else if (word == "picture") {
            out.emplace_back();
            // The pointer stays valid because out grows only on a "picture" line, and such lines
            // are recognised only while cur is null.
            cur = &out.back();
            w >> cur->cx >> cur->cy;
        }
    }
    return out;
}

TEST_F(Embedded, IconHeadersAndColourTables) {
    const Bytes icon = module_->dataOf(*module_->find(1, 300));
    ASSERT_EQ(icon.size(), 4080u);
    Le c16;
    // Table entries are stored blue, green, red: 0x783400 becomes the bytes 00 34 78. The order of
    // the list matters, since pixels refer to it by index.
    for (std::uint32_t rgb : {0x000000u, 0xFFFFFFu, 0x0000FFu, 0xFF0000u, 0xFF00FFu, 0x00FF00u, 0x00FFFFu, 0xFFFF00u,
                              0x404040u, 0x000080u, 0x800000u, 0x800080u, 0x008000u, 0x008080u, 0x783400u, 0xC0C0C0u})
        c16.u8(rgb & 0xFF).u8((rgb >> 8) & 0xFF).u8(rgb >> 16);
    // Writes one 26-byte header, the size it states itself. bits is the offset of the pixels from
    // the start of the resource, not from this header.
    auto ci = [](Le& l, unsigned hot, std::uint32_t bits, unsigned cx, unsigned cy, unsigned bpp) {
        l.chars("CI").u32(26).u16(hot).u16(hot).u32(bits).u32(12).u16(cx).u16(cy).u16(1).u16(bpp);
    };
    Le h;
    // 40 is this 14-byte header plus the 26 that follow. 120 is where the next group begins: 14,
    // then 26 + 6 for the masks and their two colours, then 26 + 48 for the colour picture.
    h.chars("BA").u32(40).u32(120).u16(0).u16(0);
    ci(h, 32, 240, 64, 128, 1);
    h.u8(0).u8(0).u8(0).u8(0xFF).u8(0xFF).u8(0xFF);
    // The pixel offsets follow from the sizes: masks of 8 x 128 bytes move 240 to 1264, and 64
    // rows of 32 bytes lead to 3312. The small pair adds 4 x 64 and 32 x 16, ending at 4080, the
    // length of the resource.
    ci(h, 32, 1264, 64, 64, 4);
    h.b.insert(h.b.end(), c16.b.begin(), c16.b.end());
    h.chars("BA").u32(40).u32(0).u16(640).u16(480);
    ci(h, 16, 3312, 32, 64, 1);
    h.u8(0).u8(0).u8(0).u8(0xFF).u8(0xFF).u8(0xFF);
    ci(h, 16, 3568, 32, 32, 4);
    h.b.insert(h.b.end(), c16.b.begin(), c16.b.end());
    ASSERT_EQ(h.b.size(), 240u);
    EXPECT_EQ(Bytes(icon.begin(), icon.begin() + 240), h.b);
}

TEST_F(Embedded, IconPixelsComeFromTheTextPicture) {
    const Bytes icon = module_->dataOf(*module_->find(1, 300));
    const std::vector<TextPicture> pics = ReadIconText();
    ASSERT_EQ(pics.size(), 2u);
    struct Where {
        size_t masks, colour;
    } const where[2] = {{240, 1264}, {3312, 3568}};
    for (int k = 0; k < 2; ++k) {
        const TextPicture& p = pics[static_cast<size_t>(k)];
        ASSERT_EQ(p.cx, k == 0 ? 64 : 32);
        ASSERT_EQ(p.cy, p.cx);
        ASSERT_EQ(p.px.size(), static_cast<size_t>(p.cx * p.cy));
        // Eight mask pixels or two colour pixels share a byte, giving rows of 8 and 32 bytes, or 4
        // and 16 for the small picture. These are multiples of four already, so rows need no
        // padding.
        const size_t maskRow = static_cast<size_t>(p.cx / 8), colourRow = static_cast<size_t>(p.cx / 2);
        int opaque = 0;
        for (int y = 0; y < p.cy; ++y) {
            const size_t r = static_cast<size_t>(p.cy - 1 - y);  // rows are stored bottom row first
            for (int x = 0; x < p.cx; ++x) {
                const int want = p.px[static_cast<size_t>(y * p.cx + x)];
                // The leftmost pixel is the highest bit of its byte: x = 10 is bit 0x20 of byte 1.
                const unsigned bit = 0x80u >> (x % 8);
                const size_t xb = static_cast<size_t>(x / 8);
                const bool fXor = icon[where[k].masks + r * maskRow + xb] & bit;  // lower half
                const bool fAnd =
                    icon[where[k].masks + (static_cast<size_t>(p.cy) + r) * maskRow + xb] & bit;  // upper half
                const std::uint8_t byte = icon[where[k].colour + r * colourRow + static_cast<size_t>(x / 2)];
                // An even x is in the high half of the byte, an odd x in the low half.
                const int colour = x % 2 == 0 ? byte >> 4 : byte & 0xF;
                // A clear pixel has its AND bit set, its XOR bit unset and colour 0, which leaves
                // the background as it is. An opaque one has both bits unset and takes its colour
                // from the 4-bit picture.
                EXPECT_EQ(fAnd, want < 0) << k << ' ' << x << ',' << y;
                EXPECT_FALSE(fXor) << k << ' ' << x << ',' << y;
                EXPECT_EQ(colour, want < 0 ? 0 : want) << k << ' ' << x << ',' << y;
                opaque += want >= 0;
            }
        }
        // A picture with a clear surround.
        EXPECT_GT(opaque, p.cx * p.cy / 3);
        // The four corners, top left, top right, bottom left and bottom right, must be clear. This
        // catches a picture whose background was given a colour by mistake.
        for (int corner : {0, p.cx - 1, (p.cy - 1) * p.cx, p.cx * p.cy - 1})
            EXPECT_EQ(p.px[static_cast<size_t>(corner)], -1) << k;
    }
}

// ---- the sample animation ----------------------------------------------------------------

// Sizes that follow from the sample's pictures.
constexpr size_t kSampleSize = 30461;
// 16 bytes of record header, the 778-byte colour chunk and the 11061-byte picture chunk.
constexpr size_t kRecord1 = 11855;
constexpr size_t kBrunChunk = 11061;
constexpr size_t kLoopOffset = 128 + kRecord1;  // where record 2 begins

// Walks all records by their chunk sizes instead of trusting the record sizes, then compares the
// two. The header says 60 frames but 61 records follow: the last one leads from frame 60 back to
// frame 1.
TEST_F(Embedded, SampleRecords) {
    const Bytes f = module_->dataOf(*module_->find(0x4321, 302));
    ASSERT_EQ(f.size(), kSampleSize);
    EXPECT_EQ(Get32(f, 0), kSampleSize);
    EXPECT_EQ(Get16(f, 4), 0xAF11u);
    EXPECT_EQ(Get16(f, 6), 60u);
    EXPECT_EQ(Get16(f, 8), 320u);
    EXPECT_EQ(Get16(f, 10), 200u);
    EXPECT_EQ(Get16(f, 12), 8u);
    EXPECT_EQ(Get16(f, 14), 0u);
    EXPECT_EQ(Get16(f, 16), 10u);

    // Records in which nothing changes: they have no chunks and consist of the 16-byte header
    // alone.
    const std::set<int> bare = {2, 3, 4, 5, 6, 8, 49, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60};
    size_t pos = 128;
    int record = 0;
    while (pos < f.size()) {
        ++record;
        ASSERT_LE(pos + 16, f.size());
        EXPECT_EQ(Get16(f, pos + 4), 0xF1FAu) << record;
        const unsigned chunks = Get16(f, pos + 6);
        const size_t size = Get32(f, pos);
        std::vector<std::pair<unsigned, size_t>> cs;
        size_t c = pos + 16;
        for (unsigned i = 0; i < chunks; ++i) {
            cs.push_back({Get16(f, c + 4), Get32(f, c)});
            // A chunk's size includes its own 6-byte header, so adding it leads straight to the
            // next chunk.
            c += Get32(f, c);
        }
        EXPECT_EQ(size, c - pos) << record;
        if (record == 1) {
            ASSERT_EQ(cs.size(), 2u);
            // 6 bytes of chunk header, 2 for the packet count, 2 for skip and count, and 256 x 3
            // colour bytes.
            EXPECT_EQ(cs[0], std::make_pair(11u, size_t{778}));
            // The chunk begins at 144, after the 128-byte file header and the 16-byte record
            // header. The packet count is at 150, so skip and count are the bytes at 152 and 153.
            EXPECT_EQ(Get16(f, 144 + 6), 1u);  // one packet: skip 0, count 0 (all 256 colours)
            EXPECT_EQ(f[152], 0);
            EXPECT_EQ(f[153], 0);
            EXPECT_EQ(cs[1], std::make_pair(15u, kBrunChunk));
            EXPECT_EQ(size, kRecord1);
        } else if (bare.count(record)) {
            EXPECT_EQ(chunks, 0u) << record;
            EXPECT_EQ(size, 16u) << record;
        } else {
            ASSERT_EQ(cs.size(), 1u) << record;
            EXPECT_EQ(cs[0].first, 12u) << record;
        }
        pos = c;
    }
    EXPECT_EQ(record, 61);
    EXPECT_EQ(pos, f.size());
}

// Plays the sample from the executable through the locator, as the player
// does, and gives each step's dirty rectangle.
TEST_F(Embedded, SamplePlaysFromTheExecutableAndLoopsSeamlessly) {
    KernelTestSetCommandLine(ZOETRA_EXE);
    // Compared again after FlicSeqClose, which shows that closing the sequence also closes the
    // handle it was given.
    const ULONG openBefore = KernelTestOpenFiles();
    const HFILE hf = OpenEmbeddedFlic(0x4321, 302);
    ASSERT_NE(hf, 0);
    ULONG start = 0;
    // Moving by 0 from the current position changes nothing and reports where the handle stands.
    DosChgFilePtr(hf, 0, FILE_CURRENT, &start);
    EXPECT_EQ(start, section_.offset + module_->find(0x4321, 302)->pos);

    FLICSEQUENCE seq;
    ASSERT_EQ(FlicSeqOpenHandle(&seq, hf), FlicStatus::Ok);
    const ULONG loop = seq.leadIn.ulLoopPos;
    EXPECT_EQ(loop, start + kLoopOffset);  // counted from the start of the executable
    ASSERT_TRUE(FlicSeqFirstFrame(&seq));
    const size_t cbFrame = static_cast<size_t>(seq.leadIn.pHeader->width) * seq.leadIn.pHeader->height;
    // Takes a copy, because later steps change the picture in seq.pbFrame and the frames are
    // compared afterwards.
    auto frame = [&] { return std::vector<BYTE>(seq.pbFrame, seq.pbFrame + cbFrame); };
    auto table = [&] {
        const BYTE* pb = reinterpret_cast<const BYTE*>(seq.pct);
        return std::vector<BYTE>(pb, pb + CB_COLORTABLE(256));
    };
    const std::vector<BYTE> first = frame(), tableBefore = table();

    const std::set<int> bare = {2, 3, 4, 5, 6, 8, 49, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60};
    std::vector<BYTE> frame60;
    for (int record = 2; record <= 61; ++record) {
        RECTL r{};
        ASSERT_EQ(FlicSeqNextFrame(&seq, &r), FlicStatus::Ok) << record;
        if (bare.count(record)) {
            // An unchanged frame reports an inverted rectangle: the low edges at the picture's
            // size, the high edges at 0. Taking minimum and maximum with any real rectangle then
            // gives that rectangle back.
            EXPECT_EQ(r.xLeft, 320);
            EXPECT_EQ(r.yBottom, 200);
            EXPECT_EQ(r.xRight, 0);
            EXPECT_EQ(r.yTop, 0);
        } else {
            EXPECT_LT(r.xLeft, r.xRight) << record;  // something changed
        }
        // Kept to show that record 61 does change the picture. Otherwise equality with frame 1
        // would also hold if the animation had stood still at its end.
        if (record == 60) frame60 = frame();
        if (record == 61) {
            EXPECT_EQ(r.xLeft, 2);
            EXPECT_EQ(r.yBottom, 12);
            EXPECT_EQ(r.xRight, 315);
            EXPECT_EQ(r.yTop, 125);
        }
    }
    EXPECT_NE(frame60, first);        // the ring frame really moves the drum on
    EXPECT_EQ(frame(), first);        // and lands on frame 1 exactly
    EXPECT_EQ(table(), tableBefore);  // no colour changes along the way
    ULONG end = 0;
    DosChgFilePtr(hf, 0, FILE_CURRENT, &end);
    // The 61 records end exactly at the end of the sample. The jump back to the loop position has
    // not happened yet; it belongs to the next step.
    EXPECT_EQ(end, start + kSampleSize);

    // The second cycle starts at the loop position, frame 2.
    RECTL r{};
    ASSERT_EQ(FlicSeqNextFrame(&seq, &r), FlicStatus::Ok);
    // Record 2 is one of the bare ones, so its rectangle is the empty one again.
    EXPECT_EQ(r.xRight, 0);
    ULONG at = 0;
    DosChgFilePtr(hf, 0, FILE_CURRENT, &at);
    // Only the 16-byte header of record 2 was read after the jump, which fixes both the target and
    // the amount consumed.
    EXPECT_EQ(at, loop + 16);

    FlicSeqClose(&seq);
    EXPECT_EQ(KernelTestOpenFiles(), openBefore);
}

TEST_F(Embedded, FlicdumpPlaysTheSampleFromItsOwnExecutable) {
    // The command passes through a shell. The quotes protect spaces in the path and keep '#' from
    // starting a shell comment.
    const std::string cmd = std::string("'") + FLICDUMP_EXE + "' --rects '#302.FLI'";
    std::FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::vector<std::string> lines;
    char buf[128];
    while (std::fgets(buf, sizeof buf, p)) lines.push_back(buf);
    EXPECT_EQ(::pclose(p), 0);
    ASSERT_EQ(lines.size(), 61u);
    EXPECT_EQ(lines[0], "0 0 320 200\n");
    EXPECT_EQ(lines[1], "320 200 0 0\n");
    EXPECT_EQ(lines[60], "2 12 315 125\n");
}

// Reads the same resources through the system call and compares them with the hand-walked module,
// so an error would have to be made in both readers to stay unseen.
TEST_F(Embedded, PlatformLoaderReadsEachResourceOfTheProgram) {
    KernelTestSetCommandLine(ZOETRA_EXE);
    const ULONG openBefore = KernelTestOpenFiles();
    for (const Entry& e : module_->entries) {
        PVOID pv = nullptr;
        ULONG cb = 0;
        ASSERT_EQ(DosGetResource2(NULLHANDLE, static_cast<USHORT>(e.type), static_cast<USHORT>(e.id), &pv, &cb),
                  NO_ERROR);
        EXPECT_EQ(Bytes(static_cast<BYTE*>(pv), static_cast<BYTE*>(pv) + cb), module_->dataOf(e)) << e.type;
        DosFreeResource(pv);
    }
    PVOID pv = nullptr;
    // The type exists but the id does not, so both have to match. The file count below covers this
    // failing call as well as the successful ones.
    EXPECT_EQ(DosGetResource2(NULLHANDLE, 0x4321, 303, &pv), ERROR_RESOURCE_NOT_FOUND);
    EXPECT_EQ(KernelTestOpenFiles(), openBefore);
}

}  // namespace
