// The readers of menu, accelerator and dialog templates: the program's own
// templates read into the right structures, and malformed ones fail cleanly.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "pm/controls/pm_controls_templates.h"
#include "templates/templates.h"

namespace tpl = zoetra::test::templates;

using namespace zoetra::pm;

namespace {

// Copies into a block of exactly the given size, so that the sanitizer sees
// any read past it.
template <class F>
bool ParseExact(const tpl::Bytes& b, std::size_t cb, F parse) {
    // The copy is what bounds the read: a pointer into b would leave valid bytes after cb, and an
    // overrun would go unseen. For cb 0 the vector's data() may be null, so a non-null pointer is
    // passed in its place.
    std::vector<std::uint8_t> copy(b.begin(), b.begin() + static_cast<long>(cb));
    return parse(copy.empty() ? reinterpret_cast<const void*>("") : copy.data(), cb);
}

}  // namespace

TEST(MenuTemplate, ReadsTheProgramsMenu) {
    tpl::Bytes b = tpl::MainMenu();
    // The offsets in the malformed cases below depend on this size. The bar takes 10 bytes of
    // header and 12 for "~File", the submenu 10 of header and items of 23 and 19: 10 + 12 + 10 +
    // 23 + 19 = 74.
    ASSERT_EQ(b.size(), 74u);
    MenuTemplate m;
    ASSERT_TRUE(ParseMenuTemplate(b.data(), b.size(), &m));
    EXPECT_EQ(m.codepage, 437);
    ASSERT_EQ(m.items.size(), 1u);
    EXPECT_EQ(m.items[0].afStyle, 0x0011);
    EXPECT_EQ(m.items[0].text, "~File");
    ASSERT_EQ(m.items[0].submenu.size(), 2u);
    EXPECT_EQ(m.items[0].submenu[0].id, 301);
    EXPECT_EQ(m.items[0].submenu[0].text, "A~bout...\tCtrl+A");
    EXPECT_EQ(m.items[0].submenu[1].afStyle, 0x0040);
    EXPECT_EQ(m.items[0].submenu[1].id, 0x8004);
    EXPECT_EQ(m.items[0].submenu[1].text, "E~xit\tAlt+F4");
}

TEST(MenuTemplate, RejectsMalformedTemplates) {
    const tpl::Bytes good = tpl::MainMenu();
    MenuTemplate m;
    // Every truncation fails (the length word says 74).
    for (std::size_t cb = 0; cb < good.size(); ++cb) {
        EXPECT_FALSE(ParseExact(good, cb, [&](const void* p, std::size_t n) { return ParseMenuTemplate(p, n, &m); }))
            << cb;
        // A failed read must not hand back the items it had read before the fault.
        EXPECT_TRUE(m.items.empty());
    }
    // Offsets count from the start of the template. The submenu starts at 22 with its own length
    // word, really 52, and has its item count at 22 + 8 = 30. Bytes 72 and 73 are the final "4"
    // and its zero byte. A change to the text in MainMenu() moves all of these.
    struct Case {
        const char* what;
        std::size_t off;
        unsigned value;
    } cases[] = {
        {"length below the header", 0, 9},
        {"bar claims more items than it holds", 8, 3},
        {"submenu longer than the bar", 22, 60},
        {"submenu claims more items", 30, 9},
        {"text without its zero byte at the end", 72, 0x4141},
    };
    for (const Case& c : cases) {
        tpl::Bytes b = good;
        tpl::Set16(b, c.off, c.value);
        EXPECT_FALSE(ParseMenuTemplate(b.data(), b.size(), &m)) << c.what;
    }
    // Nesting beyond the limit fails; at the limit it is read.
    auto nested = [](int depth) {
        // nested(d) builds d levels: the leaf menu is the first, and each pass of the loop wraps
        // it in one more. Style bit 0x0010 in 0x0011 makes tpl::Menu write the submenu.
        std::vector<tpl::MenuItem> items = {{0x0001, 0, 7, "leaf", {}}};
        for (int i = 1; i < depth; ++i) items = {{0x0011, 0, 0, "~Sub", items}};
        return tpl::Menu(items);
    };
    tpl::Bytes deep = nested(kMaxMenuDepth);
    EXPECT_TRUE(ParseMenuTemplate(deep.data(), deep.size(), &m));
    deep = nested(kMaxMenuDepth + 1);
    EXPECT_FALSE(ParseMenuTemplate(deep.data(), deep.size(), &m));
}

TEST(AccelTemplate, ReadsTheTableAndRejectsShortOnes) {
    const tpl::Bytes good = tpl::MainAccel();
    // Four bytes of header, then one entry of three 16-bit words.
    ASSERT_EQ(good.size(), 10u);
    AccelTable t;
    ASSERT_TRUE(ParseAccelTable(good.data(), good.size(), &t));
    ASSERT_EQ(t.entries.size(), 1u);
    EXPECT_EQ(t.entries[0].fs, 0x0011);
    EXPECT_EQ(t.entries[0].key, 'a');
    EXPECT_EQ(t.entries[0].cmd, 301);
    for (std::size_t cb = 0; cb < good.size(); ++cb) {
        EXPECT_FALSE(ParseExact(good, cb, [&](const void* p, std::size_t n) { return ParseAccelTable(p, n, &t); }));
    }
    // The count now claims 65535 entries of 6 bytes, with only 6 bytes behind the header.
    tpl::Bytes many = good;
    tpl::Set16(many, 0, 0xFFFF);
    EXPECT_FALSE(ParseAccelTable(many.data(), many.size(), &t));
    // The same t was filled by the good table above, so this also shows that a failure leaves no
    // old entries.
    EXPECT_TRUE(t.entries.empty());
}

TEST(DialogTemplate, ReadsTheAboutBox) {
    const tpl::Bytes b = tpl::AboutDialog();
    DialogTemplate d;
    ASSERT_TRUE(ParseDialogTemplate(b.data(), b.size(), &d));
    EXPECT_EQ(d.codepage, 437);
    // The builder's default focus word 0xFFFF is read as -1, meaning no item.
    EXPECT_EQ(d.focusItem, -1);
    ASSERT_EQ(d.items.size(), 8u);
    // Records are stored parent first. The frame has no parent, and its 7 children take up the
    // other records, so the title's parent is index 0.
    const DialogItemTemplate& frame = d.items[0];
    EXPECT_EQ(frame.parent, -1);
    EXPECT_EQ(frame.cChildren, 7);
    EXPECT_EQ(frame.classNumber, 1);
    EXPECT_EQ(frame.text, "");
    EXPECT_EQ(frame.x, 104);
    EXPECT_EQ(frame.cy, 142);
    EXPECT_EQ(frame.id, 301);
    ASSERT_TRUE(frame.hasCtlData);
    ASSERT_GE(frame.ctlData.size(), 4u);
    // Control data stays raw bytes, low byte first: 00 01 gives 0x100.
    EXPECT_EQ(frame.ctlData[0] | frame.ctlData[1] << 8, 0x100);
    EXPECT_FALSE(frame.hasPresParams);

    const DialogItemTemplate& title = d.items[1];
    EXPECT_EQ(title.parent, 0);
    EXPECT_EQ(title.classNumber, 5);
    EXPECT_EQ(title.text, "Animation Player - 1.00");
    EXPECT_EQ(title.flStyle, 0x80000101u);
    ASSERT_EQ(title.presParams.size(), 2u);
    EXPECT_EQ(title.presParams[0].id, 15u);
    // The value keeps its closing zero, which ends the string here and makes the size 10 + 1 = 11.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(title.presParams[0].value.data())), "14.Tms Rmn");
    EXPECT_EQ(title.presParams[0].value.size(), 11u);
    EXPECT_EQ(title.presParams[1].id, 2u);
    EXPECT_EQ(title.presParams[1].value, (std::vector<BYTE>{12, 0, 0, 0}));

    const DialogItemTemplate& player = d.items[3];
    // Class number 0 means the class is given by name; in the other records the class name length
    // is 0 and the offset word holds the number itself.
    EXPECT_EQ(player.classNumber, 0);
    EXPECT_EQ(player.className, "FLIC CLASS");
    EXPECT_EQ(player.text, "#302");
    EXPECT_EQ(player.y, 55);
    EXPECT_EQ(player.cy, 64);

    const DialogItemTemplate& ok = d.items[7];
    EXPECT_EQ(ok.classNumber, 3);
    EXPECT_EQ(ok.flStyle, 0x80020400u);
    EXPECT_EQ(ok.id, 1);
    EXPECT_EQ(ok.x, 90);
    EXPECT_EQ(ok.cx, 38);
}

TEST(DialogTemplate, RejectsMalformedTemplates) {
    const tpl::Bytes good = tpl::AboutDialog();
    DialogTemplate d;
    // The length word always states the full size, so each shorter block has to fail, even one
    // that lacks only its last byte.
    for (std::size_t cb = 0; cb < good.size(); ++cb) {
        EXPECT_FALSE(ParseExact(good, cb, [&](const void* p, std::size_t n) { return ParseDialogTemplate(p, n, &d); }))
            << cb;
    }
    // Records are 30 bytes long after a 14-byte header, so record n starts at 14 + 30 * n: 14, 44
    // and 104 for records 0, 1 and 3. The additions in the table are field offsets in a record: 2
    // children, 6 class, 8 text length, 10 text, 26 presentation parameters, 28 control data.
    const std::size_t rec0 = 14, rec1 = 44, rec3 = 104;
    struct Case {
        const char* what;
        std::size_t off;
        unsigned value;
    } cases[] = {
        {"length shorter than the header", 0, 13},
        {"item array beyond the template", 6, 0x7000},
        {"frame claims more children than there are records", rec0 + 2, 9},
        {"child claims children beyond the records", rec1 + 2, 1},
        {"text beyond the end", rec1 + 10, 0xFFF0},
        {"text length beyond the end", rec1 + 8, 0x8000},
        {"class name beyond the end", rec3 + 6, 0xFFF0},
        {"presentation parameters beyond the end", rec1 + 26, 0xFFF0},
        {"control data beyond the end", rec0 + 28, 0x2000},
        {"focus item that does not exist", 10, 8},
    };
    // Each case changes one 16-bit word of a fresh copy, so a rejection can only come from that
    // word. One child for record 1, for instance, asks for nine records where there are eight.
    for (const Case& c : cases) {
        tpl::Bytes b = good;
        tpl::Set16(b, c.off, c.value);
        EXPECT_FALSE(ParseDialogTemplate(b.data(), b.size(), &d)) << c.what;
        EXPECT_TRUE(d.items.empty()) << c.what;
    }
    // A presentation-parameter entry whose value runs past its block.
    tpl::Bytes b = good;
    // Record 1 is the title, which has parameters. Its block is a 32-bit length, then for each
    // entry an id, a value length and the value, so the first value length lies at 4 + 4 = 8.
    const std::size_t offPres = b[rec1 + 26] | b[rec1 + 27] << 8;
    // The font value is 11 bytes long and the whole list 31, so a length of 255 leaves the block.
    b[offPres + 8] = 0xFF;  // value length of the first entry
    EXPECT_FALSE(ParseDialogTemplate(b.data(), b.size(), &d));
    // A chain of items nested deeper than the limit.
    std::vector<tpl::DlgItem> chain;
    // Each item is the only child of the one before it. The <= makes kMaxDialogDepth + 1 items,
    // one level too many; the last must claim no child, or the read would fail for a missing
    // record instead.
    for (int i = 0; i <= kMaxDialogDepth; ++i) chain.push_back({1, 5, "", "x", 0, 0, 0, 1, 1, 0, {}, false, {}});
    chain.back().cChildren = 0;
    b = tpl::Dialog(chain);
    EXPECT_FALSE(ParseDialogTemplate(b.data(), b.size(), &d));
    // One item fewer puts the chain exactly at the limit, and its new last item has to give up its
    // child as well.
    chain.pop_back();
    chain.back().cChildren = 0;
    b = tpl::Dialog(chain);
    EXPECT_TRUE(ParseDialogTemplate(b.data(), b.size(), &d));
}

// Random corruption of the three templates never reads outside the block
// (the sanitizers watch); whatever parses has items inside the limits.
TEST(Templates, SurviveRandomCorruption) {
    // The fixed seed repeats the same corruptions on every run, so a failure can be reproduced.
    std::mt19937 rng(20240611);
    const tpl::Bytes sources[] = {tpl::MainMenu(), tpl::MainAccel(), tpl::AboutDialog()};
    for (int round = 0; round < 3000; ++round) {
        for (int kind = 0; kind < 3; ++kind) {
            tpl::Bytes b = sources[kind];
            const int flips = 1 + static_cast<int>(rng() % 4);
            // Only contents change, never the size. Two picks may hit the same byte, or write the
            // value already there, so a round can also leave the template intact.
            for (int i = 0; i < flips; ++i) b[rng() % b.size()] = static_cast<std::uint8_t>(rng());
            std::vector<std::uint8_t> exact(b);
            if (kind == 0) {
                MenuTemplate m;
                ParseMenuTemplate(exact.data(), exact.size(), &m);
            } else if (kind == 1) {
                AccelTable t;
                ParseAccelTable(exact.data(), exact.size(), &t);
            } else {
                DialogTemplate d;
                if (ParseDialogTemplate(exact.data(), exact.size(), &d)) {
                    // Each item needs a 30-byte record of its own after the 14-byte header, so
                    // more items than this would mean that records were read twice or from
                    // outside.
                    EXPECT_LE(d.items.size(), (exact.size() - 14) / 30);
                }
            }
        }
    }
}

TEST(PresParamBlock, RoundTrips) {
    std::vector<PresParamTemplate> in = {{15, {'8', '.', 'H', 'e', 'l', 'v', 0}}, {2, {12, 0, 0, 0}}};
    std::vector<BYTE> block = BuildPresParamBlock(in);
    // A 32-bit total, then two entries with 8 bytes of id and length each and values of 7 and 4
    // bytes: 31 in all.
    EXPECT_EQ(block.size(), 4u + 8 + 7 + 8 + 4);
    std::vector<PresParamTemplate> out;
    ASSERT_TRUE(ParsePresParamBlock(block.data(), block.size(), &out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].value, in[0].value);
    EXPECT_EQ(out[1].id, 2u);
    // The total still says 27 bytes, but only 26 follow it.
    EXPECT_FALSE(ParsePresParamBlock(block.data(), block.size() - 1, &out));
}

TEST(IconResource, ReadsTheLargestColourIconWithItsMask) {
    // The largest size stands in the middle, so a reader that simply took the first or the last
    // icon would fail.
    const tpl::Bytes b = tpl::Icon({32, 64, 16});
    IconImage img;
    ASSERT_TRUE(ParseIconResource(b.data(), b.size(), &img));
    ASSERT_EQ(img.cx, 64);
    ASSERT_EQ(img.cy, 64);
    // Column 0 is clear; elsewhere colour index (x + y) % 16 of the stored
    // (bottom-up) row y, opaque.
    for (int row = 0; row < 64; ++row) {
        // The result is stored top row first, 64 pixels to a row, with alpha in the top byte.
        EXPECT_EQ(img.argb[row * 64] >> 24, 0u);
        // Top row 0 is stored row 63, so idx is (5 + 63) % 16 = 4 and the pixel is 0xFFC8BF40: red
        // 200, green 255 - 64 = 191, blue 64. At row 4 idx is 0, the one entry without red.
        const int y = 63 - row, x = 5, idx = (x + y) % 16;
        const std::uint32_t want = 0xFF000000u | (static_cast<std::uint32_t>(idx == 0 ? 0 : 200) << 16) |
                                   (static_cast<std::uint32_t>(255 - idx * 16) << 8) |
                                   static_cast<std::uint32_t>(idx * 16);
        EXPECT_EQ(img.argb[row * 64 + x], want) << row;
    }
}

TEST(IconResource, RejectsMalformedIcons) {
    const tpl::Bytes good = tpl::Icon({32, 16});
    IconImage img;
    // Steps of 7 keep the run short. The last length tried, 1260 of 1264, cuts only the pixels of
    // the smaller icon, and even that must fail.
    for (std::size_t cb = 0; cb < good.size(); cb += 7) {
        EXPECT_FALSE(ParseExact(good, cb, [&](const void* p, std::size_t n) { return ParseIconResource(p, n, &img); }))
            << cb;
        EXPECT_TRUE(img.argb.empty());
    }
    // The first array header takes 14 bytes. The mask header follows at 14 with 26 bytes and two
    // 3-byte colours, so the colour header starts at 46. Inside a header, 10 is the pixel offset,
    // 20 the height and 24 the bit count.
    struct Case {
        const char* what;
        std::size_t off;
        unsigned value;
    } cases[] = {
        {"not a bitmap array", 0, 0x4243},
        {"chain pointing back", 0, 0},  // set below
        {"colour bit count 3", 14 + 26 + 6 + 24, 3},
        {"mask not twice the height", 14 + 20, 40},
        {"pixel data past the end", 14 + 10, 0xFFF0},
    };
    for (Case c : cases) {
        tpl::Bytes b = good;
        // This case is found by its text and its offset and value are unused. Change the text in
        // both places, or the other branch would overwrite the signature and test that a second
        // time.
        if (std::strcmp(c.what, "chain pointing back") == 0) {
            // The second header's "next" points at the first.
            const std::size_t second = b[6] | b[7] << 8;
            // The second header starts at byte 120 and its link lies at 126. With 120 written
            // there it names itself, and a reader that followed it would loop forever.
            tpl::Set16(b, second + 6, static_cast<unsigned>(second));  // itself: never forward
        } else {
            tpl::Set16(b, c.off, c.value);
        }
        EXPECT_FALSE(ParseIconResource(b.data(), b.size(), &img)) << c.what;
    }
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round) {
        tpl::Bytes b = good;
        // The first 200 bytes hold every header field of both icons, while pixel data starts at
        // 240, so the corruption goes to sizes, offsets and links.
        for (int i = 0; i < 3; ++i) b[rng() % 200] = static_cast<std::uint8_t>(rng());
        // The result is ignored because a changed palette byte can still give a valid icon; the
        // call only has to return without a bad access.
        ParseIconResource(b.data(), b.size(), &img);
    }
}
