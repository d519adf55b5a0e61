// The host's arithmetic and the program's own templates: the centring of
// the client on the desktop, the animation name from the command line, and
// the menu, accelerator table, dialog and icon that the executable carries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "api/api.h"
#include "app.h"
#include "templates/templates.h"

using namespace zoetra::pm;

// Each client edge comes from halving the difference between the desktop's size and 320 x 200, in
// signed 16 bits. For a width of 70000 the low word is 4464, and (4464 - 320) / 2 = 2072; the
// right edge is then 2072 + 320 = 2392.
TEST(Centring, SignedSixteenBitArithmetic) {
    struct Case {
        RECTL desk;
        RECTL client;
    } cases[] = {
        {{0, 0, 640, 480}, {160, 140, 480, 340}},
        {{0, 0, 1024, 768}, {352, 284, 672, 484}},
        {{0, 0, 641, 480}, {160, 140, 480, 340}},
        {{0, 0, 301, 480}, {-9, 140, 311, 340}},  // truncates toward zero, not -10
        {{0, 0, 320, 199}, {0, 0, 320, 200}},     // (199 - 200) / 2 is 0
        {{0, 0, 0, 0}, {-160, -100, 160, 100}},
        {{100, 50, 740, 530}, {160, 140, 480, 340}},     // the size counts, not the origin
        {{0, 0, 70000, 480}, {2072, 140, 2392, 340}},    // low 16 bits: 4464
        {{0, 0, 33000, 480}, {16340, 140, 16660, 340}},  // -32536 - 320 wraps to 32680
    };
    for (const Case& c : cases) {
        const RECTL r = CentredClientRect(c.desk);
        EXPECT_EQ(r.xLeft, c.client.xLeft) << c.desk.xRight;
        EXPECT_EQ(r.yBottom, c.client.yBottom) << c.desk.yTop;
        EXPECT_EQ(r.xRight, c.client.xRight) << c.desk.xRight;
        EXPECT_EQ(r.yTop, c.client.yTop) << c.desk.yTop;
    }
}

TEST(AnimationName, FromTheCommandLine) {
    const std::string longNoDot(5000, 'n');
    const std::string longDot = std::string(4000, 'd') + ".fli";
    const std::string b195(195, 'x'), b196(196, 'x');
    struct Case {
        // The pointers are borrowed, so the long strings are declared before the table to outlive
        // it; c_str() of a temporary would dangle by the time the loop runs.
        std::vector<const char*> argv;
        std::string name;
    } cases[] = {
        {{"zoetra"}, "#302.FLI"},
        {{"zoetra", "clip"}, "clip.FLI"},
        {{"zoetra", "clip.fli"}, "clip.fli"},
        {{"zoetra", "CLIP.FLC"}, "CLIP.FLC"},
        {{"zoetra", "dir.d/clip"}, "dir.d/clip"},  // a dot anywhere counts
        {{"zoetra", "first", "second", "third"}, "first.FLI"},
        {{"zoetra", ""}, ".FLI"},
        {{"zoetra", b195.c_str()}, b195 + ".FLI"},
        {{"zoetra", b196.c_str()}, b196 + ".FLI"},
        {{"zoetra", longNoDot.c_str()}, longNoDot + ".FLI"},
        {{"zoetra", longDot.c_str()}, longDot},
        // the desktop entry's form: the file as named
        {{"zoetra", "--file", "/films/clip"}, "/films/clip"},
        {{"zoetra", "--file", "#302"}, "./#302"},
        {{"zoetra", "--file", b196.c_str()}, b196},
        {{"zoetra", "--file"}, "--file.FLI"},
    };
    for (const Case& c : cases) {
        // The count alone bounds the arguments: unlike main's argv, this array has no null pointer
        // after the last one.
        PSZ psz = FormAnimationName(static_cast<int>(c.argv.size()), c.argv.data());
        ASSERT_NE(psz, nullptr);
        EXPECT_EQ(std::string(psz), c.name);
        // The caller owns the returned name. The comparison above is an EXPECT, so a mismatch
        // still reaches this release.
        RtFree(psz);
    }
}

namespace {

// Gives a copy of a resource's bytes, or an empty vector when the lookup fails, so callers have
// nothing to free.
std::vector<BYTE> Resource(USHORT type, USHORT id) {
    PVOID p = nullptr;
    ULONG cb = 0;
    std::vector<BYTE> out;
    if (DosGetResource2(NULLHANDLE, type, id, &p, &cb) == NO_ERROR && p) {
        // The copy has to come before the release, after which p may no longer be read.
        out.assign(static_cast<BYTE*>(p), static_cast<BYTE*>(p) + cb);
        DosFreeResource(p);
    }
    return out;
}

}  // namespace

// The templates the build put into this program read as the window core
// reads them.
TEST(ProgramResources, ReadAsTheCoreReadsThem) {
    const std::vector<BYTE> menu = Resource(RT_MENU, IDR_MAIN);
    // The menu stands for the whole module: without it the test ends here, and the later lookups
    // are not tried.
    if (menu.empty()) GTEST_SKIP() << "this build carries no resource module";
    // Headers of 10 bytes for the bar and the submenu, and 6 bytes plus the terminated text for
    // each item: 10 + 12 + 10 + 23 + 19 = 74. Rewording an item changes this.
    EXPECT_EQ(menu.size(), 74u);
    MenuTemplate m;
    ASSERT_TRUE(ParseMenuTemplate(menu.data(), menu.size(), &m));
    ASSERT_EQ(m.items.size(), 1u);
    EXPECT_EQ(m.items[0].text, "~File");
    ASSERT_EQ(m.items[0].submenu.size(), 2u);
    EXPECT_EQ(m.items[0].submenu[0].id, IDD_ABOUT);
    // Compared for equality, so an added MIS_TEXT bit would fail here too.
    EXPECT_EQ(m.items[0].submenu[1].afStyle, MIS_SYSCOMMAND);
    EXPECT_EQ(m.items[0].submenu[1].id, SC_CLOSE);

    const std::vector<BYTE> acc = Resource(RT_ACCELTABLE, IDR_MAIN);
    AccelTable t;
    ASSERT_TRUE(ParseAccelTable(acc.data(), acc.size(), &t));
    ASSERT_EQ(t.entries.size(), 1u);
    EXPECT_EQ(t.entries[0].fs, AF_CHAR | AF_CONTROL);
    EXPECT_EQ(t.entries[0].key, 'a');
    EXPECT_EQ(t.entries[0].cmd, IDD_ABOUT);

    const std::vector<BYTE> dlg = Resource(RT_DIALOG, IDD_ABOUT);
    EXPECT_EQ(dlg.size(), 504u);
    DialogTemplate d;
    ASSERT_TRUE(ParseDialogTemplate(dlg.data(), dlg.size(), &d));
    // The tree is read as a flat list, parent first: the frame is item 0 and its seven controls
    // follow in script order, which puts the player at 3 and OK at 7.
    ASSERT_EQ(d.items.size(), 8u);
    EXPECT_EQ(d.items[0].classNumber, 1);
    EXPECT_EQ(d.items[3].className, "FLIC CLASS");
    EXPECT_EQ(d.items[3].text, "#302");
    EXPECT_EQ(d.items[7].id, DID_OK);

    const std::vector<BYTE> icon = Resource(RT_POINTER, IDR_MAIN);
    EXPECT_EQ(icon.size(), 4080u);
    IconImage img;
    ASSERT_TRUE(ParseIconResource(icon.data(), icon.size(), &img));
    EXPECT_EQ(img.cx, 64);
    EXPECT_EQ(img.cy, 64);
    int clear = 0, opaque = 0;
    // The top byte is alpha, and any nonzero value counts as opaque. The conditional selects which
    // counter is incremented.
    for (std::uint32_t px : img.argb) (px >> 24 ? opaque : clear)++;
    EXPECT_GT(opaque, 0);
}
