// Pixels: bitmaps from bottom-up 8-bit rows through a colour table, copied
// into windows, clipped; fills in system colours; what reaches the display.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "core/canvas.h"
#include "core/pixels.h"
#include "core/region.h"
#include "pm/core/pm_core_fixture.h"

using namespace zoetra::test::pmcore;
using zoetra::drv::headless::Capture;

namespace {

// A 13 x 9 frame (odd width: rows follow each other without padding) whose
// index at (x, y), y counted from the bottom row, is 10 * y + x.
constexpr int kW = 13, kH = 9;

std::vector<BYTE> Frame() {
    std::vector<BYTE> fb(kW * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) fb[y * kW + x] = static_cast<BYTE>(10 * y + x);
    return fb;
}

// Colour table: 12-byte fixed part, then blue, green, red per index.
std::vector<BYTE> Table(int shift = 0) {
    std::vector<BYTE> t(12 + 3 * 256);
    BITMAPINFOHEADER h{12, kW, kH, 1, 8};
    std::memcpy(t.data(), &h, sizeof h);
    for (int i = 0; i < 256; ++i) {
        t[12 + 3 * i] = static_cast<BYTE>(i + shift);         // blue
        t[12 + 3 * i + 1] = static_cast<BYTE>(255 - i);       // green
        t[12 + 3 * i + 2] = static_cast<BYTE>(0x40 + shift);  // red
    }
    return t;
}

std::uint32_t ColorOf(int index, int shift = 0) {
    return (static_cast<std::uint32_t>(static_cast<BYTE>(0x40 + shift)) << 16) |
           (static_cast<std::uint32_t>(static_cast<BYTE>(255 - index)) << 8) | static_cast<BYTE>(index + shift);
}

// The off-screen image as the playback engine makes it.
struct Image {
    HDC hdc = NULLHANDLE;
    HPS hps = NULLHANDLE;
    HBITMAP hbm = NULLHANDLE;
    bool make(HAB hab, int cx = kW, int cy = kH) {
        hdc = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
        SIZEL size{cx, cy};
        hps = GpiCreatePS(hab, hdc, &size, PU_PELS | GPIA_ASSOC);
        BITMAPINFOHEADER bmih{12, static_cast<USHORT>(cx), static_cast<USHORT>(cy), 1, 8};
        hbm = GpiCreateBitmap(hps, &bmih, 0, nullptr, nullptr);
        return hdc && hps && hbm && GpiSetBitmap(hps, hbm) == NULLHANDLE;
    }
    void release() {
        GpiSetBitmap(hps, NULLHANDLE);
        EXPECT_TRUE(GpiDeleteBitmap(hbm));
        EXPECT_TRUE(GpiDestroyPS(hps));
        EXPECT_EQ(DevCloseDC(hdc), DEV_OK);
    }
};

class Pixels : public Desk {
protected:
    std::uint32_t pixelAt(HWND w, LONG x, LONG y) {
        std::uint32_t rgb = 0xFF000000u;
        EXPECT_TRUE(zoetra::pm::test::PixelAt(w, x, y, &rgb)) << x << "," << y;
        return rgb;
    }
    // SYSCLR_WINDOW, which new windows and the recording procedure's paint show.
    static std::uint32_t white() { return 0xFFFFFF; }
};

}  // namespace

TEST_F(Pixels, BitmapDrawnWholeAndByRectangleLandsWhereAndAsItShould) {
    const HWND w = topLevel(50, 60, 100, 80);
    pump();  // its first WM_PAINT, which would paint over what is drawn before it
    Image img;
    ASSERT_TRUE(img.make(hab));
    auto fb = Frame();
    auto table = Table();
    ASSERT_EQ(GpiSetBitmapBits(img.hps, 0, kH, fb.data(), reinterpret_cast<PBITMAPINFO>(table.data())), kH);
    const HPS hps = WinGetPS(w);
    ASSERT_NE(hps, NULLHANDLE);

    POINTL origin{0, 0};
    ASSERT_TRUE(WinDrawBitmap(hps, img.hbm, nullptr, &origin, 0, 0, DBM_NORMAL));
    RECTL src{3, 2, 9, 7};
    POINTL at{40, 30};
    ASSERT_TRUE(WinDrawBitmap(hps, img.hbm, &src, &at, 0, 0, DBM_IMAGEATTRS));
    pump();

    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) ASSERT_EQ(pixelAt(w, x, y), ColorOf(10 * y + x)) << x << "," << y;
    EXPECT_EQ(pixelAt(w, kW, 0), white());
    EXPECT_EQ(pixelAt(w, 0, kH), white());
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) ASSERT_EQ(pixelAt(w, 40 + x, 30 + y), ColorOf(10 * (2 + y) + 3 + x));
    EXPECT_EQ(pixelAt(w, 39, 30), white());
    EXPECT_EQ(pixelAt(w, 46, 30), white());
    EXPECT_EQ(pixelAt(w, 40, 35), white());

    // The composed desktop shows the same pixel at the window's place:
    // window (0, 0) is desktop column 50, row 479 - 60.
    const Capture desk = zoetra::drv::headless::Desktop();
    EXPECT_EQ(desk.at(50, 479 - 60), ColorOf(0));
    EXPECT_EQ(desk.at(50 + 12, 479 - 68), ColorOf(80 + 12));
    EXPECT_EQ(desk.at(49, 479 - 60), zoetra::drv::headless::kDesktopColor);

    EXPECT_TRUE(WinReleasePS(hps));
    img.release();
}

TEST_F(Pixels, CopiesAreClippedToTheBitmapAndToTheWindow) {
    const HWND top = topLevel(50, 60, 100, 80, "RecorderClip");
    const HWND child = makeChild(top, 60, 40, 30, 30);
    Image img;
    ASSERT_TRUE(img.make(hab));
    auto fb = Frame();
    auto table = Table();
    GpiSetBitmapBits(img.hps, 0, kH, fb.data(), reinterpret_cast<PBITMAPINFO>(table.data()));
    pump();
    const HPS hps = WinGetPS(top);

    // A source rectangle reaching outside the bitmap: only the part inside is
    // copied, and it lands where it would have.
    RECTL src{-5, -5, 5, 5};
    POINTL at{20, 20};
    ASSERT_TRUE(WinDrawBitmap(hps, img.hbm, &src, &at, 0, 0, DBM_NORMAL));
    // At the window's upper-right corner: cut by the window.
    POINTL corner{95, 75};
    ASSERT_TRUE(WinDrawBitmap(hps, img.hbm, nullptr, &corner, 0, 0, DBM_NORMAL));
    // Over the child of a parent that clips its children: the child keeps its pixels.
    POINTL over{55, 35};
    ASSERT_TRUE(WinDrawBitmap(hps, img.hbm, nullptr, &over, 0, 0, DBM_NORMAL));
    pump();

    EXPECT_EQ(pixelAt(top, 25, 25), ColorOf(0));
    EXPECT_EQ(pixelAt(top, 29, 29), ColorOf(44));
    EXPECT_EQ(pixelAt(top, 24, 25), white());
    EXPECT_EQ(pixelAt(top, 30, 25), white());
    EXPECT_EQ(pixelAt(top, 99, 79), ColorOf(44));
    const Capture desk = zoetra::drv::headless::Desktop();
    EXPECT_EQ(desk.at(150, 479 - 79 - 60), zoetra::drv::headless::kDesktopColor);  // right of the window
    EXPECT_EQ(desk.at(149, 479 - 80 - 60), zoetra::drv::headless::kDesktopColor);  // above it
    EXPECT_EQ(pixelAt(top, 59, 39), ColorOf(44));                                  // just outside the child
    EXPECT_EQ(pixelAt(child, 0, 0), white());
    EXPECT_EQ(pixelAt(child, 5, 5), white());

    // A child's drawing stays inside its parent.
    const HPS chps = WinGetPS(child);
    POINTL beyond{25, 25};
    ASSERT_TRUE(WinDrawBitmap(chps, img.hbm, nullptr, &beyond, 0, 0, DBM_NORMAL));
    pump();
    EXPECT_EQ(pixelAt(child, 25, 25), ColorOf(0));
    EXPECT_EQ(pixelAt(top, 60 + 25, 40 + 25), ColorOf(0));
    EXPECT_EQ(zoetra::drv::headless::Desktop().at(150, 479 - (60 + 40 + 25)), zoetra::drv::headless::kDesktopColor);

    WinReleasePS(chps);
    WinReleasePS(hps);
    img.release();
}

TEST_F(Pixels, PartialUploadsChangeOnlyTheirScanLines) {
    Image img;
    ASSERT_TRUE(img.make(hab));
    auto fb = Frame();
    auto table = Table();
    auto* info = reinterpret_cast<PBITMAPINFO>(table.data());
    ASSERT_EQ(GpiSetBitmapBits(img.hps, 0, kH, fb.data(), info), kH);
    auto table2 = Table(1);
    // Lines 7 and 8 of 9 (the top two); asking for more gives what exists.
    EXPECT_EQ(GpiSetBitmapBits(img.hps, 7, 5, fb.data() + 7 * kW, reinterpret_cast<PBITMAPINFO>(table2.data())), 2);
    EXPECT_EQ(GpiSetBitmapBits(img.hps, kH, 1, fb.data(), info), 0);
    EXPECT_EQ(GpiSetBitmapBits(img.hps, -1, 1, fb.data(), info), GPI_ALTERROR);
    EXPECT_EQ(GpiSetBitmapBits(img.hps, 0, 1, nullptr, info), GPI_ALTERROR);
    auto bad = table;
    bad[0] = 16;  // not the 12-byte header
    EXPECT_EQ(GpiSetBitmapBits(img.hps, 0, 1, fb.data(), reinterpret_cast<PBITMAPINFO>(bad.data())), GPI_ALTERROR);

    const HWND w = topLevel(0, 0, 40, 40);
    pump();
    const HPS hps = WinGetPS(w);
    POINTL origin{0, 0};
    WinDrawBitmap(hps, img.hbm, nullptr, &origin, 0, 0, DBM_NORMAL);
    pump();
    EXPECT_EQ(pixelAt(w, 4, 6), ColorOf(64));
    EXPECT_EQ(pixelAt(w, 4, 7), ColorOf(74, 1));
    EXPECT_EQ(pixelAt(w, 12, 8), ColorOf(92, 1));
    WinReleasePS(hps);
    img.release();
}

TEST_F(Pixels, FillsUseTheSystemColours) {
    const HWND w = topLevel(0, 0, 40, 40);
    pump();
    const HPS hps = WinGetPS(w);
    RECTL all{0, 0, 40, 40};
    ASSERT_TRUE(WinFillRect(hps, &all, CLR_RED));
    pump();
    EXPECT_EQ(pixelAt(w, 10, 10), 0xFF0000u);
    EXPECT_FALSE(WinFillRect(hps, &all, 12345));  // no such colour

    // The recording procedure paints its update rectangle in SYSCLR_WINDOW.
    RECTL part{5, 5, 15, 10};
    WinInvalidateRect(w, &part, FALSE);
    pump();
    EXPECT_EQ(pixelAt(w, 5, 5), white());
    EXPECT_EQ(pixelAt(w, 14, 9), white());
    EXPECT_EQ(pixelAt(w, 15, 9), 0xFF0000u);
    EXPECT_EQ(pixelAt(w, 4, 5), 0xFF0000u);

    // Into a bitmap through its memory space, then onto the window.
    Image img;
    ASSERT_TRUE(img.make(hab));
    RECTL left{0, 0, 6, kH};
    ASSERT_TRUE(WinFillRect(img.hps, &left, CLR_DARKGREEN));
    POINTL at{20, 20};
    ASSERT_TRUE(WinDrawBitmap(hps, img.hbm, nullptr, &at, 0, 0, DBM_NORMAL));
    pump();
    EXPECT_EQ(pixelAt(w, 20, 20), 0x008000u);
    EXPECT_EQ(pixelAt(w, 25, 28), 0x008000u);
    EXPECT_EQ(pixelAt(w, 26, 20), 0x000000u);  // a new bitmap starts black
    img.release();
    WinReleasePS(hps);
}

TEST_F(Pixels, TheDesktopCanBeWrittenAsAPicture) {
    const HWND w = topLevel(10, 10, 20, 20);
    pump();
    const HPS hps = WinGetPS(w);
    RECTL all{0, 0, 20, 20};
    WinFillRect(hps, &all, CLR_BLUE);
    WinReleasePS(hps);
    pump();
    const std::string path = ::testing::TempDir() + "zoetra_desktop.ppm";
    ASSERT_TRUE(zoetra::drv::headless::WritePPM(zoetra::drv::headless::Desktop(), path.c_str()));
    std::ifstream in(path, std::ios::binary);
    std::string magic, dims;
    std::getline(in, magic);
    std::getline(in, dims);
    EXPECT_EQ(magic, "P6");
    EXPECT_EQ(dims, "640 480");
    in.close();
    std::remove(path.c_str());
    EXPECT_FALSE(zoetra::drv::headless::WritePPM(Capture{}, path.c_str()));
}

TEST_F(Pixels, StretchInvertAndCopiesWithinOneBitmap) {
    const HWND w = topLevel(0, 0, 40, 40);
    pump();
    Image img;
    ASSERT_TRUE(img.make(hab));
    auto fb = Frame();
    auto table = Table();
    GpiSetBitmapBits(img.hps, 0, kH, fb.data(), reinterpret_cast<PBITMAPINFO>(table.data()));
    const HPS hps = WinGetPS(w);
    // DBM_STRETCH: the destination is a rectangle; 2 x 2 source pixels become 6 x 4.
    RECTL src{1, 1, 3, 3};
    RECTL dst{10, 10, 16, 14};
    ASSERT_TRUE(WinDrawBitmap(hps, img.hbm, &src, reinterpret_cast<PPOINTL>(&dst), 0, 0, DBM_STRETCH));
    POINTL at{30, 30};
    ASSERT_TRUE(WinDrawBitmap(hps, img.hbm, &src, &at, 0, 0, DBM_INVERT));
    pump();
    EXPECT_EQ(pixelAt(w, 10, 10), ColorOf(11));
    EXPECT_EQ(pixelAt(w, 12, 11), ColorOf(11));
    EXPECT_EQ(pixelAt(w, 13, 11), ColorOf(12));
    EXPECT_EQ(pixelAt(w, 15, 13), ColorOf(22));
    EXPECT_EQ(pixelAt(w, 16, 13), white());
    EXPECT_EQ(pixelAt(w, 31, 31), ~ColorOf(22) & 0xFFFFFFu);

    // Inside one bitmap, overlapping: rows 0..5 move up by 2, columns 0..5 right by 1.
    RECTL block{0, 0, 6, 6};
    POINTL up{1, 2};
    ASSERT_TRUE(WinDrawBitmap(img.hps, img.hbm, &block, &up, 0, 0, DBM_NORMAL));
    POINTL origin{0, 0};
    ASSERT_TRUE(WinDrawBitmap(hps, img.hbm, nullptr, &origin, 0, 0, DBM_NORMAL));
    pump();
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) ASSERT_EQ(pixelAt(w, 1 + x, 2 + y), ColorOf(10 * y + x)) << x << "," << y;
    EXPECT_EQ(pixelAt(w, 0, 2), ColorOf(20));  // left of the moved block: as it was
    WinReleasePS(hps);
    img.release();
}

TEST_F(Pixels, EveryScanLineKeepsTheColoursItWasUploadedWith) {
    // A table for each line, more of them than the bitmap keeps at once; a
    // fill through the memory space and a later upload over it; then copies
    // to the window, plain and inverted, show every line as it was given.
    Image img;
    ASSERT_TRUE(img.make(hab));
    auto fb = Frame();
    std::vector<std::vector<BYTE>> tables;
    for (int y = 0; y < kH; ++y) tables.push_back(Table(3 * y));
    for (int y = 0; y < kH; ++y)
        ASSERT_EQ(GpiSetBitmapBits(img.hps, y, 1, fb.data() + y * kW, reinterpret_cast<PBITMAPINFO>(tables[y].data())),
                  1);
    RECTL line3{0, 3, kW, 4};
    ASSERT_TRUE(WinFillRect(img.hps, &line3, CLR_RED));
    RECTL line5{2, 5, 4, 6};
    ASSERT_TRUE(WinFillRect(img.hps, &line5, CLR_BLUE));
    ASSERT_EQ(GpiSetBitmapBits(img.hps, 5, 1, fb.data() + 5 * kW, reinterpret_cast<PBITMAPINFO>(tables[0].data())), 1);

    const HWND w = topLevel(0, 0, 40, 40);
    pump();
    const HPS hps = WinGetPS(w);
    POINTL origin{0, 0}, beside{20, 0};
    ASSERT_TRUE(WinDrawBitmap(hps, img.hbm, nullptr, &origin, 0, 0, DBM_IMAGEATTRS));
    ASSERT_TRUE(WinDrawBitmap(hps, img.hbm, nullptr, &beside, 0, 0, DBM_INVERT));
    pump();
    for (int y = 0; y < kH; ++y) {
        for (int x : {0, 3, kW - 1}) {
            const std::uint32_t want = y == 3 ? 0xFF0000u : y == 5 ? ColorOf(10 * y + x) : ColorOf(10 * y + x, 3 * y);
            EXPECT_EQ(pixelAt(w, x, y), want) << x << "," << y;
            EXPECT_EQ(pixelAt(w, 20 + x, y), ~want & 0xFFFFFFu) << x << "," << y << " inverted";
        }
    }
    WinReleasePS(hps);
    img.release();
}

namespace {

// The same desktop with a driver that offers each window's picture as its
// mirror: what the core draws straight into it is there, put by the drawing
// thread, before any present.
class MirroredPixels : public Pixels {
protected:
    void SetUp() override {
        zoetra::drv::headless::UseMirrors(true);
        zoetra::drv::headless::SetMirrorsFree(true);
        Pixels::SetUp();
    }
    void TearDown() override {
        Pixels::TearDown();
        zoetra::drv::headless::UseMirrors(false);
        zoetra::drv::headless::SetMirrorsFree(true);
    }
};

}  // namespace

TEST_F(MirroredPixels, APlainCopyGoesStraightIntoAReadyMirrorAndNothingElseDoes) {
    Image img;
    ASSERT_TRUE(img.make(hab));
    auto fb = Frame();
    auto table = Table(), table2 = Table(7);
    ASSERT_EQ(GpiSetBitmapBits(img.hps, 0, kH, fb.data(), reinterpret_cast<PBITMAPINFO>(table.data())), kH);
    const HWND w = topLevel(0, 0, 40, 40, "RecorderClip");
    ASSERT_NE(makeChild(w, 5, 0, 3, 40), NULLHANDLE);  // over columns 5 to 7, clipped out of w's draws
    pump();
    const HPS hps = WinGetPS(w);
    POINTL origin{0, 0};

    // Ready: the pixels are in the window's picture at once, but for the
    // covered columns, and put there by the thread that drew them.
    const std::uint64_t drawn = zoetra::drv::headless::DrawnCount();
    ASSERT_TRUE(WinDrawBitmap(hps, img.hbm, nullptr, &origin, 0, 0, DBM_IMAGEATTRS));
    EXPECT_EQ(zoetra::drv::headless::DrawnCount(), drawn + 1);
    EXPECT_EQ(pixelAt(w, 0, 0), ColorOf(0));
    EXPECT_EQ(pixelAt(w, 12, 8), ColorOf(92));
    EXPECT_EQ(pixelAt(w, 6, 3), white()) << "covered";
    pump();
    EXPECT_EQ(pixelAt(w, 4, 6), ColorOf(64));

    // Busy (the display reads it): the draw goes into the surface alone and
    // comes with the present.
    zoetra::drv::headless::SetMirrorsFree(false);
    ASSERT_EQ(GpiSetBitmapBits(img.hps, 0, kH, fb.data(), reinterpret_cast<PBITMAPINFO>(table2.data())), kH);
    ASSERT_TRUE(WinDrawBitmap(hps, img.hbm, nullptr, &origin, 0, 0, DBM_IMAGEATTRS));
    EXPECT_EQ(pixelAt(w, 0, 0), ColorOf(0)) << "not yet presented";
    pump();
    EXPECT_EQ(pixelAt(w, 0, 0), ColorOf(0, 7));
    EXPECT_EQ(pixelAt(w, 6, 3), white());

    // Ready again, but an inverted copy is no plain copy: it waits for the present.
    zoetra::drv::headless::SetMirrorsFree(true);
    ASSERT_TRUE(WinDrawBitmap(hps, img.hbm, nullptr, &origin, 0, 0, DBM_INVERT));
    EXPECT_EQ(pixelAt(w, 0, 0), ColorOf(0, 7));
    pump();
    EXPECT_EQ(pixelAt(w, 0, 0), ~ColorOf(0, 7) & 0xFFFFFFu);
    EXPECT_EQ(zoetra::drv::headless::DrawnCount(), drawn + 1);

    // A new size is a new picture: the core takes the new mirror.
    ASSERT_TRUE(WinSetWindowPos(w, HWND_TOP, 0, 0, 50, 45, SWP_SIZE));
    pump();
    ASSERT_TRUE(WinDrawBitmap(hps, img.hbm, nullptr, &origin, 0, 0, DBM_NORMAL));
    EXPECT_EQ(pixelAt(w, 12, 8), ColorOf(92, 7));
    WinReleasePS(hps);
    img.release();
}

// A draw that went only into the mirror is the window's picture: it comes
// into the surface before anything else takes the surface for the picture
// (a present of an exposure, a draw into the surface, a new size), and no
// draw goes into the mirror while a present from the surface waits.
TEST_F(MirroredPixels, WhatOnlyTheMirrorHoldsComesIntoTheSurfaceBeforeTheSurfaceIsUsed) {
    Image img;
    ASSERT_TRUE(img.make(hab));
    auto fb = Frame();
    auto table = Table(), table2 = Table(7);
    const HWND w = topLevel(0, 0, 40, 40, "RecorderClip");
    const HWND child = makeChild(w, 5, 0, 3, 40);  // over columns 5 to 7
    ASSERT_NE(child, NULLHANDLE);
    pump();
    const HPS hps = WinGetPS(w);
    POINTL origin{0, 0};
    auto draw = [&](std::vector<BYTE>& t) {
        ASSERT_EQ(GpiSetBitmapBits(img.hps, 0, kH, fb.data(), reinterpret_cast<PBITMAPINFO>(t.data())), kH);
        ASSERT_TRUE(WinDrawBitmap(hps, img.hbm, nullptr, &origin, 0, 0, DBM_NORMAL));
    };

    const std::uint64_t puts = zoetra::drv::headless::DrawnCount();
    draw(table);
    EXPECT_EQ(zoetra::drv::headless::DrawnCount(), puts + 1) << "put by the drawing thread";
    zoetra::drv::headless::Expose(zoetra::pm::test::NativeOf(w));
    pump();
    EXPECT_EQ(pixelAt(w, 0, 0), ColorOf(0)) << "the exposure presents the frame, not the surface before it";

    // The child is filled in the surface, not yet presented: the next frame
    // goes into the surface too, and the fill is not lost to the mirror's
    // older pixels.
    const HPS childPs = WinGetPS(child);
    RECTL all{0, 0, 3, 40};
    ASSERT_TRUE(WinFillRect(childPs, &all, CLR_RED));
    draw(table2);
    EXPECT_EQ(zoetra::drv::headless::DrawnCount(), puts + 1);
    pump();
    EXPECT_EQ(pixelAt(w, 6, 3), 0xFF0000u);
    EXPECT_EQ(pixelAt(w, 0, 0), ColorOf(0, 7));

    // A new size keeps the frame that only the mirror had (the windows
    // paint nothing over it).
    draw(table);
    EXPECT_EQ(zoetra::drv::headless::DrawnCount(), puts + 2);
    Recorder::get().behaviour.paintWithBeginPaint = false;
    ASSERT_TRUE(WinSetWindowPos(w, HWND_TOP, 0, 0, 50, 45, SWP_SIZE));
    pump();
    EXPECT_EQ(pixelAt(w, 12, 8), ColorOf(92));
    EXPECT_EQ(pixelAt(w, 6, 3), 0xFF0000u);

    // Drawn after a new size and before the native window has it: into the
    // surface, as the mirror still has the old size.
    ASSERT_TRUE(WinSetWindowPos(w, HWND_TOP, 0, 0, 60, 50, SWP_SIZE));
    draw(table2);
    pump();
    EXPECT_EQ(pixelAt(w, 12, 8), ColorOf(92, 7));
    EXPECT_EQ(pixelAt(w, 0, 0), ColorOf(0, 7));
    WinReleasePS(childPs);
    WinReleasePS(hps);
    img.release();
}

// A draw into a mirror at scale N writes each pixel as an N x N block, and
// one pixel of each block is the picture again.
TEST(MirrorCopy, EachPixelIsABlockAndComesBackAsOne) {
    namespace pm = zoetra::pm;
    pm::Pixels src;
    ASSERT_TRUE(src.allocate(kW, kH));
    pm::IndexedRows indexed;
    auto fb = Frame();
    std::uint32_t lut[256];
    for (int i = 0; i < 256; ++i) lut[i] = ColorOf(i);
    // Rows 0 to 3 (top-down) as indices, the others as colours.
    ASSERT_TRUE(indexed.keep(src, 0, 4, fb.data() + (kH - 4) * kW, kW, lut));
    for (int r = 4; r < kH; ++r)
        for (int x = 0; x < kW; ++x) src.row(r)[x] = 0x010000u * static_cast<std::uint32_t>(r) + x;
    auto expected = [&](int x, int r) { return r < 4 ? ColorOf(10 * (kH - 1 - r) + x) : 0x010000u * r + x; };
    for (int scale : {1, 2, 3, 5}) {
        SCOPED_TRACE(scale);
        const int cx = kW + 2, cy = kH + 1, pitch = cx * scale + 3;
        std::vector<std::uint32_t> px(static_cast<std::size_t>(pitch) * cy * scale, 0xABCDEF);
        const zoetra::drv::Mirror m{px.data(), pitch, cx, cy, scale, nullptr};
        // At (1, 0) from the lower left: one column to the right, one row
        // free at the top; the clip leaves out column 4 of the mirror.
        const pm::Region clip{RECTL{0, 0, 4, cy}, RECTL{5, 0, cx, cy}};
        const zoetra::drv::Rect changed = pm::MirrorCopy(m, clip, POINTL{1, 0}, src, RECTL{0, 0, kW, kH}, &indexed);
        EXPECT_EQ(changed.x, 1);
        EXPECT_EQ(changed.y, 1);
        EXPECT_EQ(changed.cx, kW);
        EXPECT_EQ(changed.cy, kH);
        for (int y = 0; y < cy * scale; ++y)
            for (int x = 0; x < cx * scale; ++x) {
                const int mx = x / scale, my = y / scale;
                const bool drawn = mx >= 1 && mx <= kW && my >= 1 && mx != 4;
                const std::uint32_t want = drawn ? expected(mx - 1, my - 1) : 0xABCDEF;
                ASSERT_EQ(px[static_cast<std::size_t>(y) * pitch + x], want) << x << "," << y;
            }
        pm::Pixels back;
        ASSERT_TRUE(back.allocate(cx, cy));
        pm::MirrorToPixels(m, zoetra::drv::Rect{1, 1, kW + 5, kH + 5}, back);
        EXPECT_EQ(back.row(1)[1], expected(0, 0));
        EXPECT_EQ(back.row(kH)[kW], expected(kW - 1, kH - 1));
        EXPECT_EQ(back.row(0)[1], 0u) << "outside the rectangle";
    }
}

// A size that the desktop imposes throws the native window's picture away:
// the core shows the whole of it again, at its place, the rest black.
TEST_F(Pixels, ASizeTheDesktopImposesKeepsTheWholePicture) {
    const HWND w = topLevel(20, 30, 40, 30);
    pump();
    const HPS hps = WinGetPS(w);
    RECTL bottom{0, 0, 40, 10};
    ASSERT_TRUE(WinFillRect(hps, &bottom, CLR_RED));
    pump();
    const zoetra::drv::NativeWindow id = zoetra::pm::test::NativeOf(w);
    ASSERT_TRUE(zoetra::drv::headless::ImposeSize(id, 60, 50));
    pump();
    Capture pic;
    ASSERT_TRUE(zoetra::drv::headless::WindowPicture(id, &pic));
    ASSERT_EQ(pic.cx, 60);
    EXPECT_EQ(pic.at(0, 0), white());
    EXPECT_EQ(pic.at(39, 19), white());
    EXPECT_EQ(pic.at(0, 20), 0xFF0000u);
    EXPECT_EQ(pic.at(39, 29), 0xFF0000u);
    EXPECT_EQ(pic.at(40, 0), 0u);
    EXPECT_EQ(pic.at(0, 30), 0u);
    EXPECT_EQ(pic.at(59, 49), 0u);
    WinReleasePS(hps);
}
