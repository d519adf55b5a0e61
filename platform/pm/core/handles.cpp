// The core's state, the handle table and the lookups.
#include <thread>

#include "core/handles.h"
#include "core/objects.h"
#include "core/state.h"

namespace zoetra::pm {

// Keeps the single Core of the process and the table that resolves handles to objects.
// HandleTable::add stores an object and builds its handle, find accepts only the exact handle
// stored in the object, and remove moves the generation on so that old copies stop resolving. The
// lookups go through that table and take no lock themselves, so a caller holds Core::lock for as
// long as it uses a returned plain pointer.
Core& TheCore() {
    static Core* core = new Core();  // lives for the process; threads may outlive main
    return *core;
}

// ---- handle table ------------------------------------------------------------

namespace {
constexpr unsigned kSlotBits = 16;
constexpr unsigned kGenBits = 12;
constexpr LHANDLE kSlotMask = (1u << kSlotBits) - 1;
constexpr LHANDLE kGenMask = (1u << kGenBits) - 1;
constexpr std::size_t kMaxSlots = kSlotMask;  // slots 1..65535
}  // namespace

LHANDLE HandleTable::add(std::shared_ptr<Object> obj) {
    // Slot 0 is a placeholder, so a slot number of 0 can be refused as no object.
    if (slots_.empty()) slots_.resize(1);
    std::uint16_t slot;
    // Slots are reused oldest-freed first, so a generation comes round again
    // only after 4095 reuses of the same slot.
    if (!free_.empty() && (slots_.size() > kMaxSlots || free_.size() > 64)) {
        // Until the table is full, 64 freed slots stay waiting, so a slot just freed is not handed
        // out at once.
        slot = free_.front();
        free_.pop_front();
    } else if (slots_.size() <= kMaxSlots) {
        slot = static_cast<std::uint16_t>(slots_.size());
        slots_.emplace_back();
    } else {
        return NULLHANDLE;
    }
    Slot& s = slots_[slot];
    // A Window (kind 3) of generation 1 in slot 5 gets 0x30010005.
    const LHANDLE h =
        (static_cast<LHANDLE>(obj->kind) << (kSlotBits + kGenBits)) | (static_cast<LHANDLE>(s.gen) << kSlotBits) | slot;
    obj->handle = h;
    s.obj = std::move(obj);
    return h;
}

Object* HandleTable::find(LHANDLE h, Kind kind) const {
    const std::size_t slot = h & kSlotMask;
    if (slot == 0 || slot >= slots_.size()) return nullptr;
    const Slot& s = slots_[slot];
    // Comparing the whole handle checks the generation and the kind bits together.
    if (!s.obj || s.obj->handle != h || s.obj->kind != kind) return nullptr;
    return s.obj.get();
}

std::shared_ptr<Object> HandleTable::findShared(LHANDLE h, Kind kind) const {
    return find(h, kind) ? slots_[h & kSlotMask].obj : nullptr;
}

// The caller receives the table's reference and so decides when the object may die, for example
// after releasing Core::lock.
std::shared_ptr<Object> HandleTable::remove(LHANDLE h) {
    const std::size_t slot = h & kSlotMask;
    if (slot == 0 || slot >= slots_.size()) return nullptr;
    Slot& s = slots_[slot];
    if (!s.obj || s.obj->handle != h) return nullptr;
    std::shared_ptr<Object> obj = std::move(s.obj);
    s.obj.reset();
    s.gen = static_cast<std::uint16_t>((s.gen % kGenMask) + 1);  // 1..4095, never 0
    free_.push_back(static_cast<std::uint16_t>(slot));
    return obj;
}

void HandleTable::clear() {
    // Keep the generations so that handles of before stay stale.
    for (std::size_t i = 1; i < slots_.size(); ++i) {
        if (slots_[i].obj) {
            slots_[i].obj.reset();
            slots_[i].gen = static_cast<std::uint16_t>((slots_[i].gen % kGenMask) + 1);
            free_.push_back(static_cast<std::uint16_t>(i));
        }
    }
}

// ---- lookups -------------------------------------------------------------------

Window* FindWindow(HWND hwnd) {
    Core& c = TheCore();
    if (hwnd == HWND_DESKTOP) return c.desktop.get();
    if (hwnd == HWND_OBJECT) return c.object.get();
    return static_cast<Window*>(c.table.find(hwnd, Kind::Window));
}

// Unlike FindWindow, this gives no special treatment to HWND_DESKTOP and HWND_OBJECT, and a window
// already being destroyed counts as gone.
Window* FindLiveWindow(HWND hwnd) {
    Window* w = static_cast<Window*>(TheCore().table.find(hwnd, Kind::Window));
    return (w && !w->destroying) ? w : nullptr;
}

Anchor* FindAnchor(HAB hab) { return static_cast<Anchor*>(TheCore().table.find(hab, Kind::Anchor)); }

HAB AnchorOfThisThread() {
    HAB hab = NULLHANDLE;
    const auto me = std::this_thread::get_id();
    TheCore().table.forEach(Kind::Anchor, [&](Object* o) {
        if (!hab && static_cast<Anchor*>(o)->thread == me) hab = o->handle;
    });
    return hab;
}

Queue* QueueOfThread(std::thread::id id) {
    Queue* found = nullptr;
    TheCore().table.forEach(Kind::Queue, [&](Object* o) {
        auto* q = static_cast<Queue*>(o);
        if (q->thread == id) found = q;
    });
    return found;
}

Queue* CurrentQueue() { return QueueOfThread(std::this_thread::get_id()); }

// Without a display queue the answer is false, whatever displayThread holds.
bool OnDisplayThread() {
    Core& c = TheCore();
    return c.displayQueue && c.displayThread == std::this_thread::get_id();
}

// Milliseconds since the core started; the steady clock keeps them from jumping when the system
// time is set.
ULONG MsgTime() {
    return static_cast<ULONG>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - TheCore().start)
            .count());
}

Window::~Window() = default;
PresSpace::~PresSpace() = default;

bool Window::isTopLevel() const { return parent && parent == TheCore().desktop.get(); }

}  // namespace zoetra::pm
