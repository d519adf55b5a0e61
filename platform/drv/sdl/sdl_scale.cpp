/*
 * Settles the factor once per call to ScaleForXDisplay, from the first source that gives one: a
 * valid ZOETRA_SCALE, else the display's Xft.dpi resource, else 1. A factor from the environment
 * is taken as it is, while one from the resource is also lowered to fit the screen. The parsing
 * helpers report failure by value, so bad text falls through to the next source.
 */
#include "sdl_scale.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace zoetra::drv::sdl {

namespace {

// The leading decimal digits of s after blanks, capped; -1 if there are none.
long long LeadingNumber(const char* s, const char** end) {
    while (*s == ' ' || *s == '\t') ++s;
    // end stays unwritten here, so callers test the result before they read it.
    if (*s < '0' || *s > '9') return -1;
    long long v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        // Past the cap further digits are skipped but still consumed: v stays below 10000000 and
        // end still lands after the whole number.
        if (v < 1000000) v = v * 10 + (*s - '0');
    }
    *end = s;
    return v;
}

bool OnlyBlanks(const char* s) {
    while (*s == ' ' || *s == '\t') ++s;
    return *s == '\0';
}

// ZOETRA_SCALE's factor, 0 when it is unset or not a whole number in range.
int ScaleSetting(const char* zoetraScale) {
    const char* end = nullptr;
    if (!zoetraScale) return 0;
    const long long n = LeadingNumber(zoetraScale, &end);
    // "2 " gives 2; "0", "1.5" and "2x" give 0, which no valid setting can be.
    return n >= 1 && n <= kMaxScale && OnlyBlanks(end) ? static_cast<int>(n) : 0;
}

}  // namespace

std::string IgnoredScaleNotice(const char* zoetraScale) {
    if (!zoetraScale || OnlyBlanks(zoetraScale) || ScaleSetting(zoetraScale) != 0) return {};
    std::string shown;
    for (const char* p = zoetraScale; *p && shown.size() < 40; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        shown += c < 0x20 || c == 0x7F ? '?' : *p;  // one line, whatever the value holds
    }
    const char* end = nullptr;
    // Picks the wording: "0" is whole but out of range, "1.5" is not whole.
    const bool whole = LeadingNumber(zoetraScale, &end) >= 0 && OnlyBlanks(end);
    return "zoetra: ZOETRA_SCALE=" + shown +
           " is ignored: " + (whole ? "the scale is 1 to " : "not a whole number (the scale is 1 to ") +
           std::to_string(kMaxScale) + (whole ? "" : ")");
}

const char* ScaleSettingFromEnvironment() {
    const char* value = std::getenv("ZOETRA_SCALE");
    static std::atomic<bool> told{false};
    const std::string notice = IgnoredScaleNotice(value);
    // The flag is touched only when there is a notice, so a process prints at most one.
    if (!notice.empty() && !told.exchange(true)) std::fprintf(stderr, "%s\n", notice.c_str());
    return value;
}

int ScaleFactor(const char* zoetraScale, const char* xftDpi) {
    if (const int n = ScaleSetting(zoetraScale)) return n;
    const char* end = nullptr;
    if (xftDpi) {
        // "192", "192.0", "144.5": the fraction cannot change the whole part
        // of a division by 96.
        const long long dpi = LeadingNumber(xftDpi, &end);
        if (dpi >= 0 && (*end == '.' || OnlyBlanks(end))) {
            const long long n = dpi / 96;
            // 192 gives 2, 144.5 gives 1, and 72 gives 0, raised to 1.
            return n < 1 ? 1 : n > kMaxScale ? kMaxScale : static_cast<int>(n);
        }
    }
    return 1;
}

// An unknown screen size leaves the scale alone; a screen too small even at 1 still gets 1.
int FitScale(int scale, int screenCx, int screenCy) {
    if (screenCx <= 0 || screenCy <= 0) return scale;
    int n = scale;
    while (n > 1 && (screenCx / n < kFitCx || screenCy / n < kFitCy)) --n;
    return n;
}

int ScaleForXDisplay(const char* displayName, int screenCx, int screenCy) {
    if (const int n = ScaleSetting(ScaleSettingFromEnvironment())) return n;
    std::string dpi;
    if (Display* dpy = XOpenDisplay(displayName)) {
        // The resources that xrdb loaded: the root window's RESOURCE_MANAGER.
        if (const char* text = XResourceManagerString(dpy)) {
            XrmInitialize();
            if (XrmDatabase db = XrmGetStringDatabase(text)) {
                char* type = nullptr;
                XrmValue value{};
                if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr && value.size > 0) {
                    // Copied because the value's memory belongs to the database destroyed below;
                    // its size may count the terminating NUL.
                    dpi.assign(value.addr, value.size);
                    while (!dpi.empty() && dpi.back() == '\0') dpi.pop_back();
                }
                XrmDestroyDatabase(db);
            }
        }
        XCloseDisplay(dpy);
    }
    return FitScale(ScaleFactor(nullptr, dpi.empty() ? nullptr : dpi.c_str()), screenCx, screenCy);
}

}  // namespace zoetra::drv::sdl
