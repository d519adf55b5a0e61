// Bounds-checked readers of the menu, accelerator and dialog templates.
#include "pm/controls/templates.h"

#include <cstring>

#include "api/lebytes.h"

namespace zoetra::pm {
namespace {

// Reads at offsets of a byte block, through the one bounded reader
// (api/lebytes.h): a read that would leave the block fails and stores nothing.
class Reader {
public:
    Reader(const BYTE* p, std::size_t cb) : bytes_(p, cb) {}

    std::size_t size() const { return bytes_.size(); }

    // A failed read leaves *pv as it was. Callers that have already checked the whole range ignore
    // the result.
    bool u16(std::size_t off, USHORT* pv) const {
        zoetra::bytes::Reader r = bytes_.at(off, 2);
        const USHORT v = r.u16();
        if (r.failed()) return false;
        *pv = v;
        return true;
    }
    bool u32(std::size_t off, ULONG* pv) const {
        zoetra::bytes::Reader r = bytes_.at(off, 4);
        const ULONG v = r.u32();
        if (r.failed()) return false;
        *pv = v;
        return true;
    }
    // A zero-terminated string starting at off and ending before limit;
    // *pEnd receives the offset just past its zero byte.
    bool cstr(std::size_t off, std::size_t limit, std::string* ps, std::size_t* pEnd) const {
        // Tested first because limit - off is unsigned and would wrap for an offset past the
        // limit.
        if (off >= limit) return false;
        const zoetra::bytes::Reader r = bytes_.at(off, limit - off);
        if (r.failed()) return false;
        const void* z = std::memchr(r.here(), 0, r.left());
        if (!z) return false;
        std::size_t len = static_cast<const BYTE*>(z) - r.here();
        ps->assign(reinterpret_cast<const char*>(r.here()), len);
        *pEnd = off + len + 1;
        return true;
    }
    // Exactly len bytes at off (a text stops early at an embedded zero).
    bool text(std::size_t off, std::size_t len, std::string* ps) const {
        const zoetra::bytes::Reader r = bytes_.at(off, len);
        if (r.failed()) return false;
        const char* s = reinterpret_cast<const char*>(r.here());
        const void* z = std::memchr(s, 0, len);
        ps->assign(s, z ? static_cast<std::size_t>(static_cast<const char*>(z) - s) : len);
        return true;
    }
    // Reports no failure, so callers first check the range they will touch: against size(),
    // through BitsFit, or through the colour table check in ReadBitmapHeader.
    const BYTE* at(std::size_t off) const { return bytes_.from(off).here(); }

private:
    zoetra::bytes::Reader bytes_;
};

// One menu template (the bar or a submenu) that starts at off; its own length
// word bounds everything in it and must fit before limit.
bool ParseMenuAt(const Reader& r, std::size_t off, std::size_t limit, int depth, USHORT* pCodepage,
                 std::vector<MenuItemTemplate>* pItems, std::size_t* pEnd) {
    if (depth > kMaxMenuDepth) return false;
    // Ten bytes is the fixed header. Comparing off with limit first keeps the subtraction from
    // wrapping.
    if (off > limit || limit - off < 10) return false;
    USHORT cbTemplate = 0, codepage = 0, cItems = 0;
    if (!r.u16(off, &cbTemplate) || !r.u16(off + 4, &codepage) || !r.u16(off + 8, &cItems)) return false;
    if (cbTemplate < 10 || cbTemplate > limit - off) return false;
    const std::size_t end = off + cbTemplate;
    std::size_t pos = off + 10;
    pItems->clear();
    for (USHORT i = 0; i < cItems; ++i) {
        MenuItemTemplate item;
        // pos never passes end, since a string and a submenu both finish within the limit they are
        // given. This check covers the three words below, so their results are not tested. It also
        // stops an item count larger than the template holds.
        if (end - pos < 6) return false;
        r.u16(pos, &item.afStyle);
        r.u16(pos + 2, &item.afAttribute);
        r.u16(pos + 4, &item.id);
        pos += 6;
        // The terminating zero is required even for an empty text. An item at offset 10 with the
        // text "Hi" has its string at 16 and its zero at 18, so whatever follows starts at 19.
        if (!r.cstr(pos, end, &item.text, &pos)) return false;
        // The submenu lies directly behind the item's text. Passing end as its limit keeps it
        // inside its parent, and pos then continues at the submenu's declared end, so padding
        // after its last item is skipped. The submenu's own codepage is read but dropped; only the
        // outermost one reaches the caller.
        if (item.afStyle & 0x0010 /* MIS_SUBMENU */) {
            USHORT cpSub = 0;
            if (!ParseMenuAt(r, pos, end, depth + 1, &cpSub, &item.submenu, &pos)) return false;
        }
        pItems->push_back(std::move(item));
    }
    if (pCodepage) *pCodepage = codepage;
    *pEnd = end;
    return true;
}

}  // namespace

// Parses into a local template and moves it out only on success, so *pOut is empty after any
// failure, even one deep in a submenu. Bytes behind the menu's declared length are ignored.
bool ParseMenuTemplate(const void* pData, std::size_t cb, MenuTemplate* pOut) {
    *pOut = MenuTemplate{};
    if (!pData) return false;
    Reader r(static_cast<const BYTE*>(pData), cb);
    MenuTemplate m;
    std::size_t end = 0;
    if (!ParseMenuAt(r, 0, cb, 1, &m.codepage, &m.items, &end)) return false;
    *pOut = std::move(m);
    return true;
}

// The table is a count, a codepage and then six bytes per entry. *pOut stays empty unless the
// whole table fits.
bool ParseAccelTable(const void* pData, std::size_t cb, AccelTable* pOut) {
    *pOut = AccelTable{};
    if (!pData) return false;
    Reader r(static_cast<const BYTE*>(pData), cb);
    USHORT cEntries = 0;
    AccelTable t;
    if (!r.u16(0, &cEntries) || !r.u16(2, &t.codepage)) return false;
    // The two header reads have proved that cb is at least 4, so the subtraction cannot wrap. A
    // block of 16 bytes has room for (16 - 4) / 6 = 2 entries, and a larger count is refused
    // before anything is allocated.
    if ((cb - 4) / 6 < cEntries) return false;
    t.entries.resize(cEntries);
    for (USHORT i = 0; i < cEntries; ++i) {
        std::size_t off = 4 + 6u * i;
        r.u16(off, &t.entries[i].fs);
        r.u16(off + 2, &t.entries[i].key);
        r.u16(off + 4, &t.entries[i].cmd);
    }
    *pOut = std::move(t);
    return true;
}

namespace {

constexpr USHORT kNone = 0xFFFF;
constexpr std::size_t kItemSize = 30;

// Reads a length word and then entries of id, value size and value, packed without padding. With a
// length of 20, an entry with a 4-byte value takes 12 bytes, and the remaining 8 are just enough
// for one with an empty value. Entries must fill the length exactly: a tail too short for an entry
// header is a failure.
bool ParsePresParamsAt(const Reader& r, std::size_t off, std::vector<PresParamTemplate>* pOut) {
    ULONG cbEntries = 0;
    if (!r.u32(off, &cbEntries)) return false;
    // The successful read above means off + 4 lies within the block, so this difference cannot
    // wrap.
    if (cbEntries > r.size() - off - 4) return false;
    std::size_t pos = off + 4;
    const std::size_t end = pos + cbEntries;
    pOut->clear();
    while (pos < end) {
        PresParamTemplate pp;
        ULONG cbValue = 0;
        if (end - pos < 8) return false;
        r.u32(pos, &pp.id);
        r.u32(pos + 4, &cbValue);
        pos += 8;
        if (cbValue > end - pos) return false;
        pp.value.assign(r.at(pos), r.at(pos) + cbValue);
        pos += cbValue;
        pOut->push_back(std::move(pp));
    }
    return true;
}

// Turns the flat record array into a list in which each item names its parent by index. The reader
// is held by reference and must outlive the parser.
struct DialogParser {
    const Reader& r;
    std::size_t offItems;
    std::size_t cRecords;
    std::vector<DialogItemTemplate>* pItems;

    // Takes the next unread record, whose index is the number of items stored so far, then
    // recurses for its children, so records must stand in depth-first order. Child counts of 2, 1,
    // 0, 0 give the parents -1, 0, 1, 0.
    bool item(int parent, int depth) {
        if (depth > kMaxDialogDepth) return false;
        const std::size_t index = pItems->size();
        // cRecords counts whole records within the template, so this one check covers every fixed
        // field read below.
        if (index >= cRecords) return false;
        const std::size_t off = offItems + index * kItemSize;
        DialogItemTemplate it;
        it.parent = parent;
        USHORT cchClass = 0, offClass = 0, cchText = 0, offText = 0, offPres = 0, offCtl = 0;
        USHORT x = 0, y = 0, cx = 0, cy = 0;
        r.u16(off, &it.fsItemStatus);
        r.u16(off + 2, &it.cChildren);
        r.u16(off + 4, &cchClass);
        r.u16(off + 6, &offClass);
        r.u16(off + 8, &cchText);
        r.u16(off + 10, &offText);
        r.u32(off + 12, &it.flStyle);
        r.u16(off + 16, &x);
        r.u16(off + 18, &y);
        r.u16(off + 20, &cx);
        r.u16(off + 22, &cy);
        r.u16(off + 24, &it.id);
        r.u16(off + 26, &offPres);
        r.u16(off + 28, &offCtl);
        // Positions and sizes are signed on the desktop side: a stored 0xFFFF becomes -1.
        it.x = static_cast<SHORT>(x);
        it.y = static_cast<SHORT>(y);
        it.cx = static_cast<SHORT>(cx);
        it.cy = static_cast<SHORT>(cy);
        // With a zero name length the offset field is not an offset but the number of a predefined
        // class. Otherwise a name must be there, and one that starts with a zero byte counts as
        // empty and is refused.
        if (cchClass == 0) {
            it.classNumber = offClass;
        } else if (!r.text(offClass, cchClass, &it.className) || it.className.empty()) {
            return false;
        }
        if (cchText > 0 && !r.text(offText, cchText, &it.text)) return false;
        if (offPres != kNone) {
            if (!ParsePresParamsAt(r, offPres, &it.presParams)) return false;
            it.hasPresParams = true;
        }
        // The record gives no length for the control data, so the copy runs from its offset to the
        // end of the template and may include bytes that belong to other items.
        if (offCtl != kNone) {
            if (offCtl >= r.size()) return false;
            it.hasCtlData = true;
            it.ctlData.assign(r.at(offCtl), r.at(0) + r.size());
        }
        // Copied out because the item is moved into the vector, and the recursion can reallocate
        // that vector, so no reference to the stored item may be kept across it.
        const USHORT cChildren = it.cChildren;
        pItems->push_back(std::move(it));
        for (USHORT i = 0; i < cChildren; ++i) {
            if (!item(static_cast<int>(index), depth + 1)) return false;
        }
        return true;
    }
};

}  // namespace

// The header is read against the whole block, and everything after it against the template's own
// length. *pOut is filled only when all items and the focus index are valid.
bool ParseDialogTemplate(const void* pData, std::size_t cb, DialogTemplate* pOut) {
    *pOut = DialogTemplate{};
    if (!pData) return false;
    Reader whole(static_cast<const BYTE*>(pData), cb);
    USHORT cbTemplate = 0, offItems = 0, focus = 0;
    DialogTemplate t;
    if (!whole.u16(0, &cbTemplate) || !whole.u16(2, &t.type) || !whole.u16(4, &t.codepage) ||
        !whole.u16(6, &offItems) || !whole.u16(8, &t.fsTemplateStatus) || !whole.u16(10, &focus)) {
        return false;
    }
    // The template's own length bounds it; the block may be padded after it.
    if (cbTemplate < 14 || cbTemplate > cb || offItems < 14 || offItems > cbTemplate) return false;
    Reader r(static_cast<const BYTE*>(pData), cbTemplate);
    // The division drops a partial record: a template of 100 bytes with items at 14 has room for
    // 86 / 30 = 2. This is only an upper bound, as strings and other data may share that space;
    // the child counts decide how many records are read.
    DialogParser p{r, offItems, (cbTemplate - offItems) / kItemSize, &t.items};
    if (!p.item(-1, 1)) return false;
    // The focus is an index into the items in record order, so it can be checked only after they
    // have been parsed.
    if (focus != kNone) {
        if (focus >= t.items.size()) return false;
        t.focusItem = focus;
    }
    *pOut = std::move(t);
    return true;
}

// Writes the layout that ParsePresParamsAt reads. One parameter with a 4-byte value gives a length
// word of 12 and a block of 16 bytes; no parameters give just a zero length word.
std::vector<BYTE> BuildPresParamBlock(const std::vector<PresParamTemplate>& params) {
    std::vector<BYTE> block(4, 0);
    auto put32 = [&block](ULONG v) {
        for (int i = 0; i < 4; ++i) block.push_back(static_cast<BYTE>(v >> (8 * i)));
    };
    for (const PresParamTemplate& pp : params) {
        put32(pp.id);
        put32(static_cast<ULONG>(pp.value.size()));
        block.insert(block.end(), pp.value.begin(), pp.value.end());
    }
    const ULONG cbEntries = static_cast<ULONG>(block.size() - 4);
    // The first four bytes were reserved at the start and get the length now that it is known. It
    // does not count itself.
    for (int i = 0; i < 4; ++i) block[i] = static_cast<BYTE>(cbEntries >> (8 * i));
    return block;
}

// cbMax may exceed the block, whose own length word decides where the entries end. Entries go
// straight into *pOut, so those read before a failure remain there and only the return value tells
// whether the list is complete.
bool ParsePresParamBlock(const void* pBlock, std::size_t cbMax, std::vector<PresParamTemplate>* pOut) {
    pOut->clear();
    if (!pBlock) return false;
    Reader r(static_cast<const BYTE*>(pBlock), cbMax);
    return ParsePresParamsAt(r, 0, pOut);
}

}  // namespace zoetra::pm

// ---- icons ----------------------------------------------------------------------

namespace zoetra::pm {
namespace {

struct BitmapHeader {
    // Counted from the start of the resource, not from this header, and not checked until BitsFit.
    std::size_t offBits = 0;
    USHORT cx = 0;
    USHORT cy = 0;
    USHORT cBitCount = 0;
    std::size_t offColors = 0;  // the colour table after the header
};

constexpr USHORT kTypeBA = 'B' | ('A' << 8);
constexpr USHORT kTypeCI = 'C' | ('I' << 8);
constexpr int kMaxIconsInArray = 32;

// A "CI" file header with its info header at off; *pNext is the offset after
// its colour table.
bool ReadBitmapHeader(const Reader& r, std::size_t off, BitmapHeader* h, std::size_t* pNext) {
    USHORT type = 0, planes = 0;
    ULONG cbSize = 0, offBits = 0, cbFix = 0;
    if (!r.u16(off, &type) || type != kTypeCI) return false;
    if (!r.u32(off + 2, &cbSize) || !r.u32(off + 10, &offBits) || !r.u32(off + 14, &cbFix)) return false;
    if (cbFix != 12 || !r.u16(off + 18, &h->cx) || !r.u16(off + 20, &h->cy) || !r.u16(off + 22, &planes) ||
        !r.u16(off + 24, &h->cBitCount)) {
        return false;
    }
    // The mask bitmap holds two pictures one above the other, hence a height limit twice the width
    // limit.
    if (planes != 1 || h->cx == 0 || h->cy == 0 || h->cx > 256 || h->cy > 512) return false;
    if (h->cBitCount != 1 && h->cBitCount != 4 && h->cBitCount != 8) return false;
    h->offBits = offBits;
    // 14 bytes of file header and 12 of info header come before the colour table, which has three
    // bytes per colour: 6, 48 or 768 bytes for 1, 4 or 8 bits per pixel.
    h->offColors = off + 26;
    const std::size_t cbColors = 3u * (1u << h->cBitCount);
    if (h->offColors > r.size() || r.size() - h->offColors < cbColors) return false;
    *pNext = h->offColors + cbColors;
    return true;
}

// Rows are padded to a multiple of four bytes. 20 pixels of 4 bits are 80 bits, so (80 + 31) / 32
// = 3 units, or 12 bytes.
std::size_t RowBytes(const BitmapHeader& h) { return ((static_cast<std::size_t>(h.cx) * h.cBitCount + 31) / 32) * 4; }

bool BitsFit(const Reader& r, const BitmapHeader& h) {
    const std::size_t cb = RowBytes(h) * h.cy;
    return h.offBits <= r.size() && r.size() - h.offBits >= cb;
}

// Pixel value (colour index) at column x of stored row y.
unsigned PixelAt(const Reader& r, const BitmapHeader& h, int x, int y) {
    const BYTE* row = r.at(h.offBits + RowBytes(h) * static_cast<std::size_t>(y));
    // The leftmost pixel sits in the highest bits of its byte. At 1 bit per pixel, column 10 is
    // bit 5 of row[1]; at 4 bits, even columns are the high half.
    switch (h.cBitCount) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4: return (x & 1) ? (row[x >> 1] & 0x0Fu) : (row[x >> 1] >> 4);
    default: return row[x];
    }
}

}  // namespace

// Walks the chain of images, checks each up to the end of the chain, and converts the chosen one
// to top-down ARGB. With cxWanted above zero the first image of exactly that width is taken, and
// none matching is a failure. Otherwise the largest area wins, the earlier image on a tie.
bool ParseIconResource(const void* pData, std::size_t cb, IconImage* pOut, int cxWanted) {
    *pOut = IconImage{};
    if (!pData) return false;
    Reader r(static_cast<const BYTE*>(pData), cb);
    std::size_t off = 0;
    bool found = false;
    BitmapHeader bestMask, bestColor;
    for (int n = 0; n < kMaxIconsInArray; ++n) {
        USHORT type = 0;
        ULONG offNext = 0;
        if (!r.u16(off, &type) || type != kTypeBA || !r.u32(off + 6, &offNext)) return false;
        BitmapHeader mask, color;
        std::size_t next = 0;
        if (!ReadBitmapHeader(r, off + 14, &mask, &next) || !ReadBitmapHeader(r, next, &color, &next)) return false;
        // The mask must be twice as high as the colour bitmap because it stacks the XOR and AND
        // masks; the pixel loop below relies on this to index both halves.
        if (mask.cBitCount != 1 || mask.cx != color.cx || mask.cy != 2 * color.cy) return false;
        if (!BitsFit(r, mask) || !BitsFit(r, color)) return false;
        const bool fBetter = cxWanted > 0 ? !found && static_cast<int>(color.cx) == cxWanted
                                          : !found || static_cast<int>(color.cx) * color.cy >
                                                          static_cast<int>(bestColor.cx) * bestColor.cy;
        if (fBetter) {
            bestMask = mask;
            bestColor = color;
            found = true;
        }
        if (offNext == 0) break;
        // Requiring a larger offset each time rules out a chain that loops back on itself.
        if (offNext <= off) return false;  // the chain only goes forward
        off = offNext;
        if (n == kMaxIconsInArray - 1) return false;
    }
    if (!found) return false;
    const int cx = bestColor.cx, cy = bestColor.cy;
    IconImage img;
    img.cx = cx;
    img.cy = cy;
    img.argb.resize(static_cast<std::size_t>(cx) * cy);
    for (int y = 0; y < cy; ++y) {   // stored row, bottom first
        const int top = cy - 1 - y;  // row in the top-down picture
        for (int x = 0; x < cx; ++x) {
            // The lower half of the stored mask rows is the XOR mask, the upper half the AND mask.
            // For a height of 32, picture row 5 uses mask rows 5 and 37.
            const unsigned xorBit = PixelAt(r, bestMask, x, y);
            const unsigned andBit = PixelAt(r, bestMask, x, y + cy);
            std::uint32_t px;
            if (andBit && !xorBit) {
                px = 0;  // transparent
            } else if (andBit) {
                px = 0xFF000000u;  // inverted screen: black
            } else {
                const unsigned idx = PixelAt(r, bestColor, x, y);
                // An index has no more bits than cBitCount, and the table was checked to hold that
                // many colours. Its bytes are blue, green, red: 0x10, 0x20, 0x30 become
                // 0xFF302010.
                const BYTE* rgb = r.at(bestColor.offColors + 3u * idx);
                px = 0xFF000000u | (static_cast<std::uint32_t>(rgb[2]) << 16) |
                     (static_cast<std::uint32_t>(rgb[1]) << 8) | rgb[0];
            }
            img.argb[static_cast<std::size_t>(top) * cx + x] = px;
        }
    }
    *pOut = std::move(img);
    return true;
}

}  // namespace zoetra::pm
