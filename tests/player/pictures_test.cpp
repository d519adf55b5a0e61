// What the playback thread shows: frame 1 at once, then step after step the
// pictures that the reference decoding gives, drawing only what changed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kernel_test_hooks.h"
#include "player.h"
#include "player_fixture.h"
#include "player_spy.h"
#include "player_support.h"

using namespace zoetra::test::player;

namespace fliwriter = zoetra::fliwriter;

namespace {

constexpr char kCanvasClass[] = "PT PICTURE";
constexpr int kCx = 64, kCy = 40, kFrames = 8;

class Pictures : public PlayerSuite {
protected:
    static void SetUpTestSuite() {
        openSuite();
        ASSERT_TRUE(WinRegisterClass(session_->hab(), kCanvasClass, WinDefWindowProc, 0, 0));
        clip_ = dir_->write("clip.fli", fliwriter::Serialize(TestAnimation(kCx, kCy, kFrames, 1)));
    }
    static void TearDownTestSuite() { closeSuite(); }

    void TearDown() override {
        openGates();
        if (pfd_) {
            BoundedStopPlayer(pfd_.get());
            std::free(pfd_->pszName);
            WinReleasePS(pfd_->hps);
        }
        if (hwnd_) BoundedDestroyWindow(hwnd_);
        expectNothingLeft();
    }

    // A window of cx x cy and a record drawing into it, not started yet.
    PFLICDATA prepare(const std::string& name, int cx, int cy) {
        hwnd_ = WinCreateWindow(HWND_DESKTOP, kCanvasClass, nullptr, WS_VISIBLE, 0, 0, static_cast<SHORT>(cx),
                                static_cast<SHORT>(cy), NULLHANDLE, HWND_TOP, 1, nullptr, nullptr);
        EXPECT_NE(hwnd_, NULLHANDLE);
        pfd_ = std::make_unique<FLICDATA>();
        pfd_->pszName = strdup(name.c_str());
        pfd_->hps = WinGetPS(hwnd_);
        InitPlayer(pfd_.get());
        return pfd_.get();
    }

    XrgbPixels shownPicture(int cx, int cy) { return WindowPicture(hwnd_, RECTL{0, 0, cx, cy}); }

    static std::string clip_;
    HWND hwnd_ = NULLHANDLE;
    std::unique_ptr<FLICDATA> pfd_;
};

std::string Pictures::clip_;

TEST_F(Pictures, FrameOneIsShownAtTheStart) {
    const Reference ref = Decode(clip_, 1);
    ASSERT_TRUE(ref.ok);
    PFLICDATA pfd = prepare(clip_, kCx, kCy);
    spy::CloseTickGate();  // nothing after frame 1 is drawn
    const unsigned long arrivals = spy::TickArrivals();
    ASSERT_TRUE(BoundedStartPlayer(pfd));
    ASSERT_TRUE(spy::WaitFor([&] { return spy::TickArrivals() > arrivals; }));
    EXPECT_EQ(pfd->ulFramesShown.load(), 1u);
    EXPECT_EQ(shownPicture(kCx, kCy), ref.pictures[0]);

    // The whole first frame went up, then the whole bitmap was drawn at the origin.
    const auto uploads = spy::Calls(spy::Call::UPLOAD);
    ASSERT_GE(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].lScanStart, 0);
    EXPECT_EQ(uploads[0].lScans, kCy);
    const auto draws = spy::Calls(spy::Call::DRAW, pfd->hps);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_TRUE(draws[0].fWhole);
    EXPECT_EQ(draws[0].hbm, pfd->hbm);
    EXPECT_EQ(draws[0].ptl.x, 0);
    EXPECT_EQ(draws[0].ptl.y, 0);
    EXPECT_EQ(draws[0].fs, DBM_NORMAL);
}

// After k ticks the window shows step k + 1, over more than two cycles (the
// ring frame and the return to the loop position included).
TEST_F(Pictures, EachTickShowsTheNextStep) {
    const int nSteps = 2 * kFrames + 3;
    const Reference ref = Decode(clip_, nSteps);
    ASSERT_TRUE(ref.ok);
    PFLICDATA pfd = prepare(clip_, kCx, kCy);
    ASSERT_TRUE(BoundedStartPlayer(pfd));
    ASSERT_TRUE(PauseAndPark(pfd));
    ULONG shown = pfd->ulFramesShown.load();
    EXPECT_EQ(shownPicture(kCx, kCy), StepPicture(ref, kFrames, shown)) << "step " << shown;
    for (int i = 0; i < nSteps; ++i) {
        ASSERT_TRUE(StepParked(pfd));
        ASSERT_EQ(pfd->ulFramesShown.load(), shown + 1);
        shown = pfd->ulFramesShown.load();
        ASSERT_EQ(shownPicture(kCx, kCy), StepPicture(ref, kFrames, shown)) << "step " << shown;
    }
}

// With a frame count of 0 or less (taken as signed: 0xFFFF is -1), every
// decode goes back to the loop position: the picture stays at frame 2, and
// each tick uploads and draws frame 2's rectangle again.
TEST_F(Pictures, AFrameCountOfZeroOrLessRepeatsFrameTwo) {
    for (std::int16_t frames : {std::int16_t{0}, std::int16_t{-1}, std::int16_t{-32768}}) {
        SCOPED_TRACE(frames);
        fliwriter::File f = TestAnimation(kCx, kCy, kFrames, 1);
        f.header.frames = frames;
        const std::string name = dir_->write("frames.fli", fliwriter::Serialize(f));
        const Reference ref = Decode(clip_, 2);
        ASSERT_TRUE(ref.ok);
        ASSERT_NE(ref.pictures[1], ref.pictures[0]);
        PFLICDATA pfd = prepare(name, kCx, kCy);
        ASSERT_TRUE(BoundedStartPlayer(pfd));
        ASSERT_EQ(pfd->usState.load(), FLS_PLAYING);
        ASSERT_TRUE(PauseAndPark(pfd));
        while (pfd->ulFramesShown.load() < 2 * kFrames) ASSERT_TRUE(StepParked(pfd));
        EXPECT_EQ(shownPicture(kCx, kCy), ref.pictures[1]);
        const RECTL& r = ref.rects[1];
        const auto draws = spy::Calls(spy::Call::DRAW, pfd->hps);
        ASSERT_EQ(draws.size(), pfd->ulFramesShown.load());
        for (size_t i = 1; i < draws.size(); ++i) {
            EXPECT_EQ(draws[i].rcl.xLeft, r.xLeft);
            EXPECT_EQ(draws[i].rcl.yBottom, r.yBottom);
            EXPECT_EQ(draws[i].rcl.xRight, r.xRight);
            EXPECT_EQ(draws[i].rcl.yTop, r.yTop);
        }
        BoundedStopPlayer(pfd);
        std::free(pfd_->pszName);
        WinReleasePS(pfd_->hps);
        pfd_.reset();
        BoundedDestroyWindow(hwnd_);
        hwnd_ = NULLHANDLE;
        spy::Reset();
    }
}

// Each frame uploads exactly its changed rows and draws exactly its dirty
// rectangle; a palette change makes it the whole frame; a frame without
// changes uploads and draws nothing.
TEST_F(Pictures, OnlyTheDirtyRectangleIsUploadedAndDrawn) {
    const int nSteps = 2 * kFrames + 2;
    const Reference ref = Decode(clip_, nSteps);
    ASSERT_TRUE(ref.ok);
    const RECTL whole = {0, 0, kCx, kCy};
    auto same = [](const RECTL& a, const RECTL& b) {
        return a.xLeft == b.xLeft && a.yBottom == b.yBottom && a.xRight == b.xRight && a.yTop == b.yTop;
    };
    // The test animation: frame 3 repeats frame 2, frames 4 and 6 change the palette.
    ASSERT_GE(ref.rects[2].xLeft, ref.rects[2].xRight);
    ASSERT_TRUE(same(ref.rects[3], whole));
    ASSERT_TRUE(same(ref.rects[5], whole));
    ASSERT_LT((ref.rects[1].xRight - ref.rects[1].xLeft) * (ref.rects[1].yTop - ref.rects[1].yBottom), kCx * kCy);

    PFLICDATA pfd = prepare(clip_, kCx, kCy);
    ASSERT_TRUE(BoundedStartPlayer(pfd));
    ASSERT_TRUE(PauseAndPark(pfd));
    while (pfd->ulFramesShown.load() < static_cast<ULONG>(nSteps)) ASSERT_TRUE(StepParked(pfd));
    const ULONG shown = pfd->ulFramesShown.load();

    std::vector<RECTL> expected;
    for (ULONG s = 2; s <= shown; ++s) {
        const RECTL& r = ref.rects.at(s - 1);
        if (r.xRight > r.xLeft && r.yTop > r.yBottom) expected.push_back(r);
    }
    const auto draws = spy::Calls(spy::Call::DRAW, pfd->hps);
    const auto uploads = spy::Calls(spy::Call::UPLOAD);
    ASSERT_EQ(draws.size(), expected.size() + 1);
    ASSERT_EQ(uploads.size(), expected.size() + 1);
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const spy::Call& d = draws[i + 1];
        EXPECT_FALSE(d.fWhole);
        EXPECT_TRUE(same(d.rcl, expected[i]));
        EXPECT_EQ(d.ptl.x, expected[i].xLeft);
        EXPECT_EQ(d.ptl.y, expected[i].yBottom);
        EXPECT_EQ(d.fs, DBM_IMAGEATTRS);
        EXPECT_EQ(uploads[i + 1].lScanStart, expected[i].yBottom);
        EXPECT_EQ(uploads[i + 1].lScans, expected[i].yTop - expected[i].yBottom);
        // The upload comes before the tick, the draw after it.
        EXPECT_LE(uploads[i + 1].when, d.when);
    }
    // The same in the order of the calls: frame 1 uploaded and drawn before
    // the timer starts, then each step's rows uploaded before its tick and its
    // rectangle drawn after it.
    std::vector<std::string> order, expectedOrder = {"upload", "draw", "timer"};
    for (ULONG s = 2; s <= shown; ++s) {
        const RECTL& r = ref.rects.at(s - 1);
        const bool dirty = r.xRight > r.xLeft && r.yTop > r.yBottom;
        if (dirty) expectedOrder.push_back("upload");
        expectedOrder.push_back("tick");
        if (dirty) expectedOrder.push_back("draw");
    }
    for (const spy::Call& c : spy::Calls()) {
        switch (c.kind) {
        case spy::Call::UPLOAD: order.push_back("upload"); break;
        case spy::Call::TICK: order.push_back("tick"); break;
        case spy::Call::TIMER: order.push_back("timer"); break;
        case spy::Call::DRAW: order.push_back(c.hps == pfd->hps ? "draw" : "draw elsewhere"); break;
        case spy::Call::FILL: order.push_back("fill"); break;
        }
    }
    EXPECT_EQ(order, expectedOrder);
}

TEST_F(Pictures, TheSampleInTheExecutablePlays) {
    const Reference ref = Decode("#302", 8);
    if (!ref.ok) GTEST_SKIP() << "this test program carries no resource module";
    PFLICDATA pfd = prepare("#302", 320, 200);
    ASSERT_TRUE(BoundedStartPlayer(pfd));
    ASSERT_EQ(pfd->usState.load(), FLS_PLAYING);
    ASSERT_NE(pfd->pHeader, nullptr);
    EXPECT_EQ(pfd->pHeader->frames, 60);
    EXPECT_EQ(pfd->pHeader->width, 320);
    EXPECT_EQ(pfd->pHeader->height, 200);
    EXPECT_EQ(pfd->pHeader->speed, 10);
    ASSERT_TRUE(PauseAndPark(pfd));
    ULONG shown = pfd->ulFramesShown.load();
    EXPECT_EQ(shownPicture(320, 200), StepPicture(ref, 60, shown));
    // Records 2 to 6 are empty: the first image stays for six ticks.
    while (shown < 7) {
        ASSERT_TRUE(StepParked(pfd));
        shown = pfd->ulFramesShown.load();
        EXPECT_EQ(spy::Calls(spy::Call::DRAW, pfd->hps).size(), shown < 7 ? 1u : 2u);
    }
    EXPECT_EQ(shownPicture(320, 200), ref.pictures[6]);
    EXPECT_NE(ref.pictures[6], ref.pictures[0]);
}

}  // namespace
