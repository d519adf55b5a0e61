// The program run in-process on the headless display, with a second thread
// playing the user: the usage box first and alone, the centred frame with
// its playing control, the About box from the accelerator and from the menu
// (main player paused while it is open, its own player stopped when it
// closes), a click pausing and resuming, the ways to end, and no display.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "api/api.h"
#include "app.h"
#include "bounded_wait.h"
#include "controls/dialog.h"
#include "controls/dialog_controls.h"
#include "controls/window_access.h"
#include "core_test_support.h"
#include "flic_control.h"
#include "fliwriter.h"
#include "headless_test_support.h"
#include "kernel/read_stall.h"
#include "kernel_test_hooks.h"
#include "text/text.h"

namespace hl = zoetra::drv::headless;
namespace coretest = zoetra::pm::test;
namespace drv = zoetra::drv;
namespace pm = zoetra::pm;

namespace {

constexpr int kWaitMs = 10000;  // generous: the sanitizers slow everything down

template <class P>
bool WaitFor(P pred, int ms = kWaitMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// ---- what the user's thread can look at --------------------------------------

std::vector<HWND> TopLevels() {
    std::vector<HWND> v;
    for (HWND h = WinQueryWindow(HWND_DESKTOP, QW_TOP, FALSE); h; h = WinQueryWindow(h, QW_NEXT, FALSE)) v.push_back(h);
    return v;
}

std::vector<HWND> Children(HWND hwnd) {
    std::vector<HWND> v;
    for (HWND h = WinQueryWindow(hwnd, QW_TOP, FALSE); h; h = WinQueryWindow(h, QW_NEXT, FALSE)) v.push_back(h);
    return v;
}

std::string Text(HWND h) {
    char buf[256];
    WinQueryWindowText(h, sizeof buf, buf);
    return buf;
}

std::vector<hl::WindowInfo> Visible() {
    std::vector<hl::WindowInfo> v;
    for (const hl::WindowInfo& w : hl::Windows())
        if (w.visible) v.push_back(w);
    return v;
}

bool OnlyVisible(const char* title) {
    const auto v = Visible();
    return v.size() == 1 && v[0].title == title;
}

LONG State(HWND hwndFlic) {
    return static_cast<LONG>(LONGFROMMR(WinSendMsg(hwndFlic, FLM_QUERYSTATE, nullptr, nullptr)));
}

bool HasSample() {
    PVOID p = nullptr;
    if (DosGetResource2(NULLHANDLE, RT_DIALOG, IDD_ABOUT, &p, nullptr) != NO_ERROR) return false;
    DosFreeResource(p);
    return true;
}

struct Main {
    HWND frame = NULLHANDLE;
    HWND client = NULLHANDLE;
    HWND bar = NULLHANDLE;
    HWND flic = NULLHANDLE;
};

// The main window, once it is up with its control.
bool FindMain(Main* m) {
    return WaitFor([&] {
        for (HWND h : TopLevels()) {
            if (Text(h) != "ZYN - Animation Player") continue;
            m->frame = h;
            m->client = WinWindowFromID(h, FID_CLIENT);
            m->bar = WinWindowFromID(h, FID_MENU);
            m->flic = m->client ? WinQueryWindow(m->client, QW_TOP, FALSE) : NULLHANDLE;
            return m->flic != NULLHANDLE && !Visible().empty();
        }
        return false;
    });
}

HWND FindAbout(const Main& m) {
    HWND dlg = NULLHANDLE;
    WaitFor([&] {
        for (HWND h : TopLevels())
            if (h != m.frame && Children(h).size() == 7 && Visible().size() == 2) dlg = h;
        return dlg != NULLHANDLE;
    });
    return dlg;
}

// Runs the program on this thread while `user` plays the user on another.
// Whatever the script leaves open is closed afterwards, so the program ends.
int RunWithUser(std::vector<const char*> argv, std::function<void()> user) {
    std::atomic<bool> ended{false};
    std::thread t([&] {
        user();
        // From here on the program must end: a shut-down that hangs ends the
        // test program, naming it.
        zoetra::test::Bounded("RunZoetra's return after the user's script", [&] {
            if (WaitFor([&] { return ended.load(); }, 5000)) return;
            ADD_FAILURE() << "the program did not end; closing what is open";
            while (!ended) {
                for (const hl::WindowInfo& w : hl::Windows()) hl::CloseRequest(w.id);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    });
    const int code = RunZoetra(static_cast<int>(argv.size()), argv.data());
    ended = true;
    t.join();
    return code;
}

class AppRun : public ::testing::Test {
protected:
    void SetUp() override { threadsBefore = KernelTestLiveThreads(); }
    void TearDown() override {
        // Every playback thread has ended with the program.
        EXPECT_TRUE(KernelTestWaitForThreads(10000));
        EXPECT_EQ(KernelTestLiveThreads(), 0u);
    }
    ULONG threadsBefore = 0;
};

}  // namespace

TEST_F(AppRun, UsageBoxThenFrameWithTheSampleAndTheAboutBox) {
    if (!HasSample()) GTEST_SKIP() << "this build carries no resource module";
    hl::Use(640, 480);
    const int code = RunWithUser({"zoetra"}, [] {
        // The usage box comes first, alone.
        ASSERT_TRUE(WaitFor([] { return OnlyVisible("ZOETRA - 1.00"); }));
        ASSERT_EQ(TopLevels().size(), 1u);
        EXPECT_EQ(Text(Children(TopLevels()[0])[0]), "Usage Is:\n    ZOETRA filename.fli\n");
        hl::Key(VK_NEWLINE, '\r');

        // Then the frame, its client centred: (160, 140)-(480, 340).
        Main m;
        ASSERT_TRUE(FindMain(&m));
        ASSERT_TRUE(WaitFor([] { return OnlyVisible("ZYN - Animation Player"); }));
        const LONG cyMenu = WinQuerySysValue(HWND_DESKTOP, SV_CYMENU);
        const hl::WindowInfo w = Visible()[0];
        EXPECT_EQ(w.rect.x, 160);
        EXPECT_EQ(w.rect.y, 480 - 340 - cyMenu);
        EXPECT_EQ(w.rect.cx, 320);
        EXPECT_EQ(w.rect.cy, 200 + cyMenu);
        EXPECT_EQ(w.decor, drv::DECOR_TITLEBAR | drv::DECOR_SYSMENU | drv::DECOR_MINIMIZE | drv::DECOR_BORDER);
        EXPECT_EQ(w.iconCx, 64);
        std::int32_t x, y;
        ASSERT_TRUE(coretest::DesktopPixelOf(m.client, 0, 199, &x, &y));
        EXPECT_EQ(x, 160);
        EXPECT_EQ(y, 480 - 340);
        // The control is the client's only child, the whole client, named #302.FLI.
        EXPECT_EQ(Children(m.client).size(), 1u);
        SWP swp;
        ASSERT_TRUE(WinQueryWindowPos(m.flic, &swp));
        EXPECT_EQ(swp.x, 0);
        EXPECT_EQ(swp.y, 0);
        EXPECT_EQ(swp.cx, 320);
        EXPECT_EQ(swp.cy, 200);
        EXPECT_EQ(WinQueryWindowUShort(m.flic, QWS_ID), 0);
        EXPECT_EQ(Text(m.flic), "#302.FLI");
        EXPECT_EQ(State(m.flic), 0);
        EXPECT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), m.client);

        // Ctrl+A: the About box, the main player paused, the box's own playing.
        const ULONG players = KernelTestLiveThreads();
        hl::Key(0, 'a', drv::MOD_CTRL);
        HWND dlg = FindAbout(m);
        ASSERT_NE(dlg, NULLHANDLE);
        EXPECT_EQ(State(m.flic), 3);
        EXPECT_FALSE(WinIsWindowEnabled(m.frame));
        std::vector<HWND> kids = Children(dlg);
        EXPECT_TRUE(pm::IsClass(kids[2], "FLIC CLASS"));
        EXPECT_EQ(Text(kids[2]), "#302");
        EXPECT_EQ(State(kids[2]), 0);
        EXPECT_EQ(KernelTestLiveThreads(), players + 1);
        // Built from the template in the executable, in dialog units of the
        // system font.
        const pm::DialogUnits du = pm::DialogUnitsOf(zoetra::text::SystemFont());
        ASSERT_TRUE(WinQueryWindowPos(dlg, &swp));
        // The template's place, moved onto the 640-pixel desktop where the
        // box would reach past its right edge.
        EXPECT_EQ(swp.x, std::min(104 * du.cxChar / 4, 640 - 217 * du.cxChar / 4));
        EXPECT_EQ(swp.y, 41 * du.cyChar / 8);
        EXPECT_EQ(swp.cx, 217 * du.cxChar / 4);
        EXPECT_EQ(swp.cy, 142 * du.cyChar / 8);
        ASSERT_TRUE(WinQueryWindowPos(kids[2], &swp));
        EXPECT_EQ(swp.cx, 211 * du.cxChar / 4);
        EXPECT_EQ(swp.cy, 64 * du.cyChar / 8);
        EXPECT_EQ(Text(kids[0]), "Animation Player - 1.00");
        pm::ControlLook look{};
        ASSERT_TRUE(pm::QueryControlLook(kids[0], &look));
        EXPECT_EQ(look.font, zoetra::text::FontFromNameSize("14.Tms Rmn"));
        EXPECT_EQ(look.rgbFore, 0x008000u);
        EXPECT_EQ(Text(kids[6]), "OK");

        // Escape closes it: its player has stopped, the main one goes on.
        hl::Key(VK_ESC, 0);
        ASSERT_TRUE(WaitFor([] { return Visible().size() == 1; }));
        ASSERT_TRUE(WaitFor([&] { return State(m.flic) == 0; }));
        EXPECT_TRUE(WinIsWindowEnabled(m.frame));
        EXPECT_EQ(KernelTestLiveThreads(), players);
        EXPECT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), m.client);

        // The File menu with the mouse, then OK with the mouse.
        coretest::ClickWindow(m.bar, 12, cyMenu / 2);
        HWND pd = NULLHANDLE;
        ASSERT_TRUE(WaitFor([&] {
            pd = WinQueryWindow(m.frame, QW_TOP, FALSE);
            return pd && pd != m.bar && pm::IsClass(pd, WC_MENU);
        }));
        ASSERT_TRUE(WinQueryWindowPos(pd, &swp));
        coretest::ClickWindow(pd, 15, swp.cy - 3 - (swp.cy - 6) / 4);
        dlg = FindAbout(m);
        ASSERT_NE(dlg, NULLHANDLE);
        EXPECT_EQ(State(m.flic), 3);
        kids = Children(dlg);
        coretest::ClickWindow(kids[6], 5, 5);
        ASSERT_TRUE(WaitFor([] { return Visible().size() == 1; }));
        ASSERT_TRUE(WaitFor([&] { return State(m.flic) == 0; }));

        // A click pauses the main player, a second resumes it.
        coretest::ClickWindow(m.flic, 100, 100);
        EXPECT_TRUE(WaitFor([&] { return State(m.flic) == 3; }));
        coretest::ClickWindow(m.flic, 100, 100);
        EXPECT_TRUE(WaitFor([&] { return State(m.flic) == 0; }));

        // Alt+F4 ends the program.
        hl::Key(VK_F4, 0, drv::MOD_ALT);
    });
    EXPECT_EQ(code, 0);
}

TEST_F(AppRun, MissingFileOnALargerDesktopEndsByTheCloseControl) {
    hl::Use(1024, 768);
    const bool sample = HasSample();
    const int code = RunWithUser({"zoetra", "no-such-file", "ignored"}, [sample] {
        // No usage box: the frame is the first window.
        Main m;
        ASSERT_TRUE(FindMain(&m));
        EXPECT_EQ(TopLevels().size(), 1u);
        const LONG cyMenu = WinQuerySysValue(HWND_DESKTOP, SV_CYMENU);
        const hl::WindowInfo w = Visible()[0];
        EXPECT_EQ(w.rect.x, 352);
        EXPECT_EQ(w.rect.y, 768 - 484 - cyMenu);
        EXPECT_EQ(Text(m.flic), "no-such-file.FLI");
        EXPECT_EQ(State(m.flic), 4);
        // The About box still works; Enter presses OK.
        if (sample) {
            hl::Key(0, 'a', drv::MOD_CTRL);
            ASSERT_NE(FindAbout(m), NULLHANDLE);
            hl::Key(VK_NEWLINE, '\r');
            ASSERT_TRUE(WaitFor([] { return Visible().size() == 1; }));
            EXPECT_EQ(State(m.flic), 4);
        }
        hl::CloseRequest(Visible()[0].id);
    });
    EXPECT_EQ(code, 0);
}

// A name that cannot be played leaves the window as it was (empty, the
// program ends with 0), and one line on standard error says which and why.
TEST_F(AppRun, ANameThatCannotBePlayedIsSaidInOneLine) {
    namespace fw = zoetra::fliwriter;
    hl::Use(640, 480);
    const std::string dir = std::filesystem::temp_directory_path() / "zoetra-app-refused";
    std::filesystem::create_directories(dir);
    fw::Bytes flc = fw::Serialize(fw::Animation(8, 4, 5, {fw::Bytes(32, 1)}, {fw::Palette{}}));
    flc[4] = 0x12;  // magic 0xAF12
    const fw::Bytes cut(flc.begin(), flc.begin() + 60);
    const auto store = [&](const char* name, const fw::Bytes& b) {
        std::ofstream(dir + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
        return dir + "/" + name;
    };
    const std::string flcName = store("clip.flc", flc), cutName = store("cut.fli", cut);
    const std::string missing = dir + "/none";
    const struct {
        std::string arg, line;
    } cases[] = {
        {missing,
         "zoetra: " + missing + ".FLI: cannot open: no such file (\".FLI\" is added to a name without a dot)\n"},
        {flcName, "zoetra: " + flcName + ": not an FLI animation (magic 0xAF12, 0xAF11 expected)\n"},
        {cutName, "zoetra: " + cutName + ": truncated: the header ends at byte 60\n"},
        {"#999", "zoetra: #999.FLI: no such animation stored in this program\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        const int code = RunWithUser({"zoetra", c.arg.c_str()}, [] {
            Main m;
            ASSERT_TRUE(FindMain(&m));
            EXPECT_EQ(State(m.flic), 4);
            hl::CloseRequest(Visible()[0].id);
        });
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, 0) << c.arg;
        EXPECT_EQ(err, c.line) << c.arg;
    }
    std::filesystem::remove_all(dir);
}

// The desktop's form: "--file NAME" plays NAME as it is, a name without a
// dot included; without the option the rule lengthens it.
TEST_F(AppRun, TheDesktopsFormPlaysADotlessFile) {
    namespace fw = zoetra::fliwriter;
    hl::Use(640, 480);
    const std::string name = std::filesystem::temp_directory_path() / "zoetra-app-dotless";
    const fw::Bytes bytes = fw::Serialize(fw::Animation(8, 4, 5, {fw::Bytes(32, 1)}, {fw::Palette{}}));
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (const bool exact : {true, false}) {
        testing::internal::CaptureStderr();
        std::vector<const char*> argv = {"zoetra", name.c_str()};
        if (exact) argv.insert(argv.begin() + 1, "--file");
        const int code = RunWithUser(argv, [exact, &name] {
            Main m;
            ASSERT_TRUE(FindMain(&m));
            EXPECT_EQ(Text(m.flic), exact ? name : name + ".FLI");
            EXPECT_EQ(State(m.flic), exact ? 0 : 4);  // playing, or stopped
            hl::CloseRequest(Visible()[0].id);
        });
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, 0);
        EXPECT_EQ(err.empty(), exact) << err;
    }
    std::filesystem::remove(name);
}

TEST_F(AppRun, ExitFromTheMenuByKeyboard) {
    if (!HasSample()) GTEST_SKIP() << "this build carries no resource module";
    hl::Use(640, 480);
    const int code = RunWithUser({"zoetra", "clip"}, [] {
        Main m;
        ASSERT_TRUE(FindMain(&m));
        EXPECT_EQ(Text(m.flic), "clip.FLI");
        hl::KeyDown(VK_ALT, 0, drv::MOD_ALT);
        hl::Key(0, 'f', drv::MOD_ALT);
        hl::KeyUp(VK_ALT, 0, 0);
        hl::Key(0, 'x');
    });
    EXPECT_EQ(code, 0);
}

// ---- a close while a read of the animation does not return ----------------------

using zoetra::test::kernel::ReadStall;

// An animation whose reads past kStallFrom come after the first frame is
// shown: 320 x 200 pixels of noise in every frame. The hold knows the file by
// its inode, so each test has a file of its own (tests run side by side); a
// death test's child, which runs the test again, writes the same one.
constexpr long long kStallFrom = 200000;
std::string WriteStallFile() {
    namespace fw = zoetra::fliwriter;
    std::vector<fw::Bytes> images;
    std::uint32_t seed = 777;
    for (int k = 0; k < 6; ++k) {
        fw::Bytes img(320 * 200);
        for (auto& b : img) b = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
        images.push_back(img);
    }
    const fw::Bytes bytes = fw::Serialize(fw::Animation(320, 200, 1, images, {fw::Palette{}}));
    const std::string name =
        (std::filesystem::temp_directory_path() /
         ("zoetra-app-stall-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".fli"))
            .string();
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return name;
}

// The user's part: the frame up, the player's read held, then the close.
void CloseWhileHeld() {
    Main m;
    ASSERT_TRUE(FindMain(&m));
    ASSERT_TRUE(WaitFor([] { return ReadStall::held() > 0; }));
    hl::CloseRequest(Visible()[0].id);
}

// Where a signal can end the read, the close ends it: the program ends as
// after any close, every thread gone.
TEST_F(AppRun, ACloseEndsAReadThatASignalCanEnd) {
    if (!HasSample()) GTEST_SKIP() << "this build carries no resource module";
    hl::Use(640, 480);
    const std::string name = WriteStallFile();
    ReadStall::arm(name, kStallFrom, ReadStall::kSignalEnds);
    testing::internal::CaptureStderr();
    const int code = RunWithUser({"zoetra", name.c_str()}, CloseWhileHeld);
    const std::string err = testing::internal::GetCapturedStderr();
    ReadStall::disarm();
    std::filesystem::remove(name);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(err, "");
}

// Where nothing ends it, the program leaves at once without the playback
// thread, saying so in one line, with the usual exit code.
TEST_F(AppRun, ACloseLeavesAReadThatNothingEndsBehind) {
    if (!HasSample()) GTEST_SKIP() << "this build carries no resource module";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string name = WriteStallFile();
    zoetra::test::Bounded(
        "the program's end after its close",
        [&] {
            EXPECT_EXIT(
                {
                    hl::Use(640, 480);
                    ReadStall::arm(name, kStallFrom, ReadStall::kNothingEnds);
                    RunWithUser({"zoetra", name.c_str()}, CloseWhileHeld);
                    std::exit(3);  // it returned: the read was waited for
                },
                testing::ExitedWithCode(0),
                "^zoetra: a read of the animation does not return; leaving without waiting for it\n$");
        },
        {}, std::chrono::seconds(20));
    std::filesystem::remove(name);
}

// A first read that does not return holds the start before the window can
// show: after a second one line names the file and says that its storage
// does not answer; no window is shown meanwhile; a termination ends it.
TEST_F(AppRun, AStalledFirstReadIsSaidAndATerminationEndsIt) {
    if (!HasSample()) GTEST_SKIP() << "this build carries no resource module";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string name = WriteStallFile();
    const auto run = [&] {
        hl::Use(640, 480);
        ReadStall::arm(name, 0, ReadStall::kNothingEnds);
        std::thread([] {
            WaitFor([] { return ReadStall::held() > 0; });
            std::this_thread::sleep_for(std::chrono::milliseconds(2000));
            if (!Visible().empty()) std::fputs("a window is shown\n", stderr);
            ::kill(::getpid(), SIGTERM);
        }).detach();
        const char* argv[] = {"zoetra", name.c_str()};
        RunZoetra(2, argv);
    };
    zoetra::test::Bounded(
        "the program's end by SIGTERM during its start",
        [&] {
            EXPECT_EXIT(
                {
                    run();
                    std::exit(3);  // it returned: the read was waited for
                },
                testing::KilledBySignal(SIGTERM),
                "^zoetra: .*: its storage does not answer; the window shows once the first read returns "
                "\\(Ctrl\\+C ends the program\\)\n$");
        },
        {}, std::chrono::seconds(20));
    std::filesystem::remove(name);
}

TEST_F(AppRun, WithoutADisplayItSaysSoInOneLine) {
    struct Saved {
        const char* name;
        std::string value;
        bool set;
    } saved[] = {{"ZOETRA_DISPLAY", "", false}, {"DISPLAY", "", false}, {"WAYLAND_DISPLAY", "", false}};
    for (Saved& s : saved) {
        if (const char* v = std::getenv(s.name)) {
            s.value = v;
            s.set = true;
        }
        unsetenv(s.name);
    }
    testing::internal::CaptureStderr();
    const char* argv[] = {"zoetra", "clip.fli"};
    const int code = RunZoetra(2, argv);
    const std::string err = testing::internal::GetCapturedStderr();
    for (const Saved& s : saved)
        if (s.set) setenv(s.name, s.value.c_str(), 1);
    EXPECT_EQ(code, EXIT_NO_DISPLAY);
    EXPECT_NE(err.find("display"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}
