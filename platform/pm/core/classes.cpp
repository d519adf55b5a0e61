// System values and window classes.
#include <map>

#include "core/state.h"

using namespace zoetra::pm;

namespace {

// Maximum window words a class may ask for.
constexpr USHORT kMaxWindowData = 1024;

}  // namespace

namespace zoetra::pm {

// ---- system values ---------------------------------------------------------------------

static std::map<SHORT, LONG>& SysValues() {
    // Made on first use and never deleted, so the table outlives static destructors. Callers hold
    // Core::lock, which guards its contents.
    static std::map<SHORT, LONG>* values = new std::map<SHORT, LONG>{
        {SV_CXBORDER, 1}, {SV_CYBORDER, 1}, {SV_CXDLGFRAME, 4}, {SV_CYDLGFRAME, 4}, {SV_CYTITLEBAR, 0}, {SV_CYMENU, 20},
    };
    return *values;
}

void SetSysValue(SHORT index, LONG value) {
    std::lock_guard<std::mutex> g(TheCore().lock);
    SysValues()[index] = value;
}

}  // namespace zoetra::pm

LONG WinQuerySysValue(HWND /*hwndDesktop*/, SHORT iSysValue) {
    zoetra::pm::Core& c = zoetra::pm::TheCore();
    std::lock_guard<std::mutex> g(c.lock);
    // The screen size is answered from the core before the table is looked at, so a table entry
    // for these two indexes is not seen.
    if (iSysValue == SV_CXSCREEN) return c.deskCx;
    if (iSysValue == SV_CYSCREEN) return c.deskCy;
    auto& v = zoetra::pm::SysValues();
    auto it = v.find(iSysValue);
    // An unknown index gives 0, which a caller cannot tell from a stored 0 such as
    // SV_CYTITLEBAR's.
    return it == v.end() ? 0 : it->second;
}

namespace zoetra::pm {

// ---- classes ------------------------------------------------------------------------------

std::string ClassKey(PCSZ pszClass) {
    const auto v = reinterpret_cast<std::uintptr_t>(pszClass);
    // A value with 0xFFFF in its upper word and nothing above it is a number, not a string, and
    // must not be dereferenced: 0xFFFF0003 becomes "#3".
    if (v <= 0xFFFFFFFFu && (v >> 16) == 0xFFFFu) {
        std::string key = "#";
        key += std::to_string(v & 0xFFFFu);
        return key;
    }
    // Null becomes the empty key, which WinRegisterClass refuses.
    return pszClass ? std::string(pszClass) : std::string();
}

// Call with Core::lock held. The list owns its classes through pointers, so a returned Class stays
// where it is when the list grows.
Class* FindClass(const std::string& key) {
    for (auto& c : TheCore().classes)
        if (c->name == key) return c.get();
    return nullptr;
}

}  // namespace zoetra::pm

// ---- classes ----------------------------------------------------------------------

BOOL WinRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, USHORT cbWindowData) {
    Core& c = TheCore();
    std::lock_guard<std::mutex> g(c.lock);
    // Everything is checked before the list is touched, so a refused call leaves an earlier
    // registration as it was.
    if (!FindAnchor(hab) || !pfnWndProc || cbWindowData > kMaxWindowData) return FALSE;
    const std::string key = ClassKey(pszClassName);
    if (key.empty()) return FALSE;
    Class* cls = FindClass(key);
    if (!cls) {
        c.classes.push_back(std::make_unique<Class>());
        cls = c.classes.back().get();
        cls->name = key;
    }
    // Registering again replaces the class for windows created from now on.
    cls->pfn = pfnWndProc;
    cls->style = flStyle;
    cls->cbWindowData = cbWindowData;
    return TRUE;
}
