// Objects and their handles: every object of the window core lives in one
// table; a handle is
//   kind (4 bits) << 28 | generation (12 bits) << 16 | slot (16 bits)
// so a stale handle (generation changed) or a foreign one (other kind) does
// not resolve. HWND_DESKTOP and HWND_OBJECT are the fixed values 1 and 2.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "api/api.h"

namespace zoetra::pm {

enum class Kind : std::uint8_t { None = 0, Anchor = 1, Queue = 2, Window = 3, PresSpace = 4, DevCtx = 5, Bitmap = 6 };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Kind kind;
    LHANDLE handle = NULLHANDLE;
};

class HandleTable {
public:
    // Stores the object and gives it a handle; NULLHANDLE when the table is full.
    LHANDLE add(std::shared_ptr<Object> obj);
    // The object of a live handle of that kind, or null.
    Object* find(LHANDLE h, Kind kind) const;
    std::shared_ptr<Object> findShared(LHANDLE h, Kind kind) const;
    // Ends the handle (its generation moves on); returns the object.
    std::shared_ptr<Object> remove(LHANDLE h);
    // Every live object of a kind, in slot order.
    template <class F>
    void forEach(Kind kind, F f) const {
        for (const Slot& s : slots_)
            if (s.obj && s.obj->kind == kind) f(s.obj.get());
    }
    void clear();

private:
    struct Slot {
        std::uint16_t gen = 1;
        std::shared_ptr<Object> obj;
    };
    std::vector<Slot> slots_;  // slot 0 unused
    std::deque<std::uint16_t> free_;
};

}  // namespace zoetra::pm
