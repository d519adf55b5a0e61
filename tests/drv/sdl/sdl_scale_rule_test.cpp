// The scale factor of a high-density screen, from ZOETRA_SCALE and Xft.dpi,
// and the mapping of native pointer positions back; no display needed.
#include <gtest/gtest.h>

#include "sdl_scale.h"

namespace sdl = zoetra::drv::sdl;

namespace {

TEST(SdlScaleRule, FactorFromSettingOrDpi) {
    const struct {
        const char* zoetraScale;
        const char* xftDpi;
        int factor;
    } cases[] = {
        // Xft.dpi alone: its whole part over 96, rounded down, 1 to 8.
        {nullptr, nullptr, 1},
        {nullptr, "96", 1},
        {nullptr, "191", 1},
        {nullptr, "192", 2},
        {nullptr, "192.0", 2},
        {nullptr, "287.9", 2},
        {nullptr, "288", 3},
        {nullptr, " 144", 1},
        {nullptr, "72", 1},
        {nullptr, "0", 1},
        {nullptr, "768", 8},
        {nullptr, "100000000000", 8},
        {nullptr, "-192", 1},
        {nullptr, "abc", 1},
        {nullptr, "192dpi", 1},
        {nullptr, "", 1},
        // ZOETRA_SCALE overrides, when it is a whole number 1..8.
        {"2", nullptr, 2},
        {"1", "288", 1},
        {"3", "96", 3},
        {"8", nullptr, 8},
        {" 2 ", nullptr, 2},
        // Anything else is ignored: the dpi decides.
        {"0", "192", 2},
        {"9", "192", 2},
        {"-2", nullptr, 1},
        {"2x", "288", 3},
        {"1.5", nullptr, 1},
        {"", "192", 2},
        {"99999999999999999999", nullptr, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sdl::ScaleFactor(c.zoetraScale, c.xftDpi), c.factor)
            << "ZOETRA_SCALE=" << (c.zoetraScale ? c.zoetraScale : "(unset)")
            << " Xft.dpi=" << (c.xftDpi ? c.xftDpi : "(none)");
    }
}

TEST(SdlScaleRule, ScreenTooSmallForTheBoxesLowersTheScale) {
    const struct {
        int scale, cx, cy, fitted;
    } cases[] = {
        {2, 1024, 768, 2},   // 512 x 384 holds the About box
        {3, 1024, 768, 2},   // 341 x 256 does not
        {2, 640, 480, 1},    // 320 x 240 does not
        {2, 895, 768, 1},    // one pixel short of the width
        {2, 896, 671, 1},    // and of the height
        {2, 896, 672, 2},    // exactly enough
        {8, 3840, 2160, 6},  // 8 leaves 480 x 270, 7 leaves 548 x 308, 6 leaves 640 x 360
        {1, 320, 200, 1},    // never below 1
        {3, 0, 0, 3},        // size unknown: as asked
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sdl::FitScale(c.scale, c.cx, c.cy), c.fitted) << c.scale << " on " << c.cx << " x " << c.cy;
    }
}

TEST(SdlScaleRule, NativePositionsMapBackRoundingDown) {
    const struct {
        int native, scale, program;
    } cases[] = {{0, 1, 0},   {17, 1, 17}, {-3, 1, -3}, {0, 2, 0}, {1, 2, 0}, {2, 2, 1},  {639, 2, 319},
                 {-1, 2, -1}, {-2, 2, -1}, {-3, 2, -2}, {8, 3, 2}, {9, 3, 3}, {-1, 8, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(sdl::FromNative(c.native, c.scale), c.program) << c.native << " at scale " << c.scale;
    }
}

}  // namespace

namespace {

// A ZOETRA_SCALE that is ignored says so and why, in one line; one that is
// taken, unset or blank says nothing.
TEST(SdlScaleRule, AnIgnoredSettingSaysWhy) {
    const struct {
        const char* zoetraScale;
        std::string notice;
    } cases[] = {
        {nullptr, ""},
        {"", ""},
        {"  ", ""},
        {"1", ""},
        {" 8 ", ""},
        {"0", "zoetra: ZOETRA_SCALE=0 is ignored: the scale is 1 to 8"},
        {"9", "zoetra: ZOETRA_SCALE=9 is ignored: the scale is 1 to 8"},
        {"99999999999999999999", "zoetra: ZOETRA_SCALE=99999999999999999999 is ignored: the scale is 1 to 8"},
        {"abc", "zoetra: ZOETRA_SCALE=abc is ignored: not a whole number (the scale is 1 to 8)"},
        {"-2", "zoetra: ZOETRA_SCALE=-2 is ignored: not a whole number (the scale is 1 to 8)"},
        {"1.5", "zoetra: ZOETRA_SCALE=1.5 is ignored: not a whole number (the scale is 1 to 8)"},
        {"2\n\x1b[2J", "zoetra: ZOETRA_SCALE=2??[2J is ignored: not a whole number (the scale is 1 to 8)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sdl::IgnoredScaleNotice(c.zoetraScale), c.notice)
            << "ZOETRA_SCALE=" << (c.zoetraScale ? c.zoetraScale : "(unset)");
    }
}

}  // namespace
