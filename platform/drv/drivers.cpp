// Which display driver WinInitialize opens: one table of the drivers, in order
// of preference. A new driver is one row here (under the definition that its
// library gives, when it is built optionally).
#include "drv/driver.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "drivers_internal.h"

namespace zoetra::drv {

namespace {

bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wl && *wl);
}

struct BuiltIn {
    const char* name;
    // Whether the display the driver needs is there, so that it may be chosen
    // without being named; null: only ever by its name.
    bool (*available)();
    DriverFactory factory;
};

// Preference order: the first available one is used when ZOETRA_DISPLAY is
// unset.
constexpr BuiltIn kBuiltIns[] = {
#ifdef ZOETRA_HAVE_SDL_DRIVER
    {"sdl", &HasDisplay, &CreateSdlDriver},
#endif
    {"headless", nullptr, &CreateHeadlessDriver},
};

DriverFactory LookUp(const std::string& name) {
    if (name == "test") return g_testDriver.load();
    for (const BuiltIn& b : kBuiltIns)
        if (name == b.name) return b.factory;
    return nullptr;
}

std::string BuiltInNames() {
    std::string names;
    for (const BuiltIn& b : kBuiltIns) {
        if (!names.empty()) names += " or ";
        names += b.name;
    }
    return names;
}

}  // namespace

std::atomic<DriverFactory> g_testDriver{nullptr};

Driver* OpenDriver() {
    const char* env = std::getenv("ZOETRA_DISPLAY");
    std::string name;
    if (env && *env) {
        name = env;
    } else {
        for (const BuiltIn& b : kBuiltIns)
            if (b.available && b.available()) {
                name = b.name;
                break;
            }
        if (name.empty()) {
            if (HasDisplay())
                std::fprintf(stderr,
                             "zoetra: no display driver in this build can use the display (ZOETRA_DISPLAY=%s)\n",
                             BuiltInNames().c_str());
            else
                std::fprintf(stderr,
                             "zoetra: needs a display: neither DISPLAY nor WAYLAND_DISPLAY is set "
                             "(to see it anyway, run it under a virtual X server: xvfb-run zoetra ...)\n");
            return nullptr;
        }
    }
    DriverFactory f = LookUp(name);
    if (!f) {
        std::fprintf(stderr, "zoetra: no display driver \"%s\" in this build (ZOETRA_DISPLAY=%s)\n", name.c_str(),
                     BuiltInNames().c_str());
        return nullptr;
    }
    return f();  // a factory that fails has said why, in one line
}

}  // namespace zoetra::drv
