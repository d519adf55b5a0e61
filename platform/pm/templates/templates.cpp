// Bounds-checked readers of the menu, accelerator and dialog templates.
#include "templates/templates.h"

#include <cstring>

#include "api/lebytes.h"

namespace zoetra::pm {
namespace {

using zoetra::bytes::Reader;

// A text field of exactly the reader's bytes; it stops early at an embedded
// zero.
std::string FixedText(const Reader& r) {
    // For example, a 5-byte field holding "OK", a zero and two more bytes gives "OK". A field
    // without a zero is taken whole.
    const char* s = reinterpret_cast<const char*>(r.here());
    const void* z = r.left() != 0 ? std::memchr(s, 0, r.left()) : nullptr;
    return std::string(s, z ? static_cast<std::size_t>(static_cast<const char*>(z) - s) : r.left());
}

// One menu template (the bar or a submenu) at the cursor; its own length
// word bounds everything in it and must fit in what is left of in, which it
// then moves past.
bool ParseMenuAt(Reader& in, int depth, USHORT* pCodepage, std::vector<MenuItemTemplate>* pItems) {
    // Each submenu level is a recursive call, so this limit also bounds the stack used.
    if (depth > kMaxMenuDepth) return false;
    if (in.left() < 10) return false;
    // This first reader covers everything that is left and serves to read the header. Once the
    // length is known to be valid, it is replaced by one that ends exactly at the template's end.
    Reader r = in.at(in.tell(), in.left());
    const USHORT cbTemplate = r.u16();
    r.skip(2);
    const USHORT codepage = r.u16();
    r.skip(2);
    const USHORT cItems = r.u16();
    if (cbTemplate < 10 || cbTemplate > in.left()) return false;
    r = in.at(in.tell(), cbTemplate);
    r.skip(10);
    // Moved past the whole template before its items are read, so the enclosing menu goes on at
    // the right place even if the items do not fill the stated length.
    in.skip(cbTemplate);
    pItems->clear();
    for (USHORT i = 0; i < cItems; ++i) {
        MenuItemTemplate item;
        if (r.left() < 6) return false;
        item.afStyle = r.u16();
        item.afAttribute = r.u16();
        item.id = r.u16();
        item.text = r.cstr();
        if (r.failed()) return false;
        if (item.afStyle & 0x0010 /* MIS_SUBMENU */) {
            // A submenu's code page is read and dropped; the menu keeps that of the bar.
            USHORT cpSub = 0;
            // The submenu is read from r, so it must fit inside this template, and r then stands
            // at the next item.
            if (!ParseMenuAt(r, depth + 1, &cpSub, &item.submenu)) return false;
        }
        pItems->push_back(std::move(item));
    }
    if (pCodepage) *pCodepage = codepage;
    return true;
}

}  // namespace

bool ParseMenuTemplate(const void* pData, std::size_t cb, MenuTemplate* pOut) {
    *pOut = MenuTemplate{};
    if (!pData) return false;
    Reader r(pData, cb);
    // Parsed into a local and moved out at the end, so a failure halfway leaves *pOut empty.
    MenuTemplate m;
    if (!ParseMenuAt(r, 1, &m.codepage, &m.items)) return false;
    *pOut = std::move(m);
    return true;
}

bool ParseAccelTable(const void* pData, std::size_t cb, AccelTable* pOut) {
    *pOut = AccelTable{};
    if (!pData) return false;
    Reader r(pData, cb);
    AccelTable t;
    const USHORT cEntries = r.u16();
    t.codepage = r.u16();
    // Dividing compares whole entries: 20 bytes left hold 3. The count is checked before resize,
    // so a false count cannot cause a large allocation. Bytes after the last entry are ignored.
    if (r.failed() || r.left() / 6 < cEntries) return false;
    t.entries.resize(cEntries);
    for (AccelEntry& e : t.entries) {
        e.fs = r.u16();
        e.key = r.u16();
        e.cmd = r.u16();
    }
    *pOut = std::move(t);
    return true;
}

namespace {

// Marks an absent offset or focus item. 0 cannot serve for the focus, as it is the index of the
// frame.
constexpr USHORT kNone = 0xFFFF;
constexpr std::size_t kItemSize = 30;

// A presentation parameter block at the cursor: its length, then entries of
// an id, a value length and the value.
bool ParsePresParams(Reader r, std::vector<PresParamTemplate>* pOut) {
    const ULONG cbEntries = r.u32();
    if (r.failed() || cbEntries > r.left()) return false;
    // Entries must fill this range exactly: one with a 4-byte value takes 12 bytes, and a
    // remainder under 8 bytes fails.
    Reader e = r.at(r.tell(), cbEntries);
    pOut->clear();
    while (e.left() > 0) {
        PresParamTemplate pp;
        if (e.left() < 8) return false;
        pp.id = e.u32();
        const ULONG cbValue = e.u32();
        const BYTE* value = e.take(cbValue);
        if (!value) return false;
        pp.value.assign(value, value + cbValue);
        pOut->push_back(std::move(pp));
    }
    return true;
}

// Turns the flat records into a tree by recursion. The size of pItems doubles as the index of the
// next record, so the vector must be empty at the start and grow in record order.
struct DialogParser {
    const Reader& r;  // the whole template
    std::size_t offItems;
    std::size_t cRecords;
    std::vector<DialogItemTemplate>* pItems;

    bool item(int parent, int depth) {
        if (depth > kMaxDialogDepth) return false;
        const std::size_t index = pItems->size();
        // Stops child counts that ask for more records than the template has room for.
        if (index >= cRecords) return false;
        Reader rec = r.at(offItems + index * kItemSize, kItemSize);
        DialogItemTemplate it;
        it.parent = parent;
        it.fsItemStatus = rec.u16();
        it.cChildren = rec.u16();
        const USHORT cchClass = rec.u16(), offClass = rec.u16();
        const USHORT cchText = rec.u16(), offText = rec.u16();
        it.flStyle = rec.u32();
        it.x = rec.s16();
        it.y = rec.s16();
        it.cx = rec.s16();
        it.cy = rec.s16();
        it.id = rec.u16();
        const USHORT offPres = rec.u16(), offCtl = rec.u16();
        if (cchClass == 0) {
            // Without a class name, the offset field holds the class number itself.
            it.classNumber = offClass;
        } else {
            const Reader name = r.at(offClass, cchClass);
            if (name.failed()) return false;
            it.className = FixedText(name);
            if (it.className.empty()) return false;
        }
        if (cchText > 0) {
            const Reader text = r.at(offText, cchText);
            if (text.failed()) return false;
            it.text = FixedText(text);
        }
        if (offPres != kNone) {
            if (!ParsePresParams(r.from(offPres), &it.presParams)) return false;
            it.hasPresParams = true;
        }
        if (offCtl != kNone) {
            if (offCtl >= r.size()) return false;
            it.hasCtlData = true;
            const Reader ctl = r.from(offCtl);
            it.ctlData.assign(ctl.here(), ctl.here() + ctl.left());
        }
        // Taken before the item is moved into the vector.
        const USHORT cChildren = it.cChildren;
        pItems->push_back(std::move(it));
        // Children follow their parent directly. A frame with two children, the first having one
        // of its own, gives items 0 to 3 with parents -1, 0, 1 and 0.
        for (USHORT i = 0; i < cChildren; ++i) {
            if (!item(static_cast<int>(index), depth + 1)) return false;
        }
        return true;
    }
};

}  // namespace

bool ParseDialogTemplate(const void* pData, std::size_t cb, DialogTemplate* pOut) {
    *pOut = DialogTemplate{};
    if (!pData) return false;
    Reader head(pData, cb);
    DialogTemplate t;
    const USHORT cbTemplate = head.u16();
    t.type = head.u16();
    t.codepage = head.u16();
    const USHORT offItems = head.u16();
    t.fsTemplateStatus = head.u16();
    const USHORT focus = head.u16();
    if (head.failed()) return false;
    // The template's own length bounds it; the block may be padded after it.
    if (cbTemplate < 14 || cbTemplate > cb || offItems < 14 || offItems > cbTemplate) return false;
    const Reader r(pData, cbTemplate);
    // The room for records is rounded down: 100 bytes with the items at 14 leave 86, which is 2
    // records.
    DialogParser p{r, offItems, (cbTemplate - offItems) / kItemSize, &t.items};
    // One call reads the whole tree from the frame. Further records that no item claims are not
    // looked at.
    if (!p.item(-1, 1)) return false;
    if (focus != kNone) {
        // Checked after parsing, because the number of items is not known before.
        if (focus >= t.items.size()) return false;
        t.focusItem = focus;
    }
    *pOut = std::move(t);
    return true;
}

std::vector<BYTE> BuildPresParamBlock(const std::vector<PresParamTemplate>& params) {
    // Four bytes are kept free for the length, which is filled in once the entries are written.
    // One entry with a 4-byte value gives a 16-byte block whose length field says 12.
    std::vector<BYTE> block(4, 0);
    auto put32 = [&block](ULONG v) {
        // Shifting out the lowest byte first gives little-endian order on any host, which is what
        // ParsePresParams reads.
        for (int i = 0; i < 4; ++i) block.push_back(static_cast<BYTE>(v >> (8 * i)));
    };
    for (const PresParamTemplate& pp : params) {
        put32(pp.id);
        put32(static_cast<ULONG>(pp.value.size()));
        block.insert(block.end(), pp.value.begin(), pp.value.end());
    }
    const ULONG cbEntries = static_cast<ULONG>(block.size() - 4);
    for (int i = 0; i < 4; ++i) block[i] = static_cast<BYTE>(cbEntries >> (8 * i));
    return block;
}

bool ParsePresParamBlock(const void* pBlock, std::size_t cbMax, std::vector<PresParamTemplate>* pOut) {
    pOut->clear();
    if (!pBlock) return false;
    return ParsePresParams(Reader(pBlock, cbMax), pOut);
}

}  // namespace zoetra::pm

// ---- icons ----------------------------------------------------------------------

namespace zoetra::pm {
namespace {

struct BitmapHeader {
    // Counted from the start of the resource, not from this header.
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
    Reader b = r.from(off);
    const USHORT type = b.u16();
    b.skip(8);  // the file's size and the hot spot
    const ULONG offBits = b.u32();
    const ULONG cbFix = b.u32();
    h->cx = b.u16();
    h->cy = b.u16();
    const USHORT planes = b.u16();
    h->cBitCount = b.u16();
    if (b.failed() || type != kTypeCI || cbFix != 12) return false;
    // The height may be twice the width limit, because a mask holds two pictures of up to 256 rows
    // each.
    if (planes != 1 || h->cx == 0 || h->cy == 0 || h->cx > 256 || h->cy > 512) return false;
    if (h->cBitCount != 1 && h->cBitCount != 4 && h->cBitCount != 8) return false;
    h->offBits = offBits;
    // The fields read above add up to 26 bytes: 14 of file header and 12 of info header.
    h->offColors = off + 26;
    // Three bytes per colour: 6, 48 or 768 bytes for 1, 4 or 8 bits per pixel.
    const std::size_t cbColors = 3u * (1u << h->cBitCount);
    // Compares by subtraction after the first test, so the sum cannot overflow.
    if (h->offColors > r.size() || r.size() - h->offColors < cbColors) return false;
    *pNext = h->offColors + cbColors;
    return true;
}

// Rounds the row up to whole 4-byte units: 20 pixels of 1 bit take 4 bytes, and 33 pixels of 4
// bits are 132 bits and take 20.
std::size_t RowBytes(const BitmapHeader& h) { return ((static_cast<std::size_t>(h.cx) * h.cBitCount + 31) / 32) * 4; }

bool BitsFit(const Reader& r, const BitmapHeader& h) {
    const std::size_t cb = RowBytes(h) * h.cy;
    return h.offBits <= r.size() && r.size() - h.offBits >= cb;
}

// Pixel value (colour index) at column x of stored row y, of bits that
// BitsFit found inside the block.
unsigned PixelAt(const Reader& r, const BitmapHeader& h, int x, int y) {
    const BYTE* row = r.from(h.offBits + RowBytes(h) * static_cast<std::size_t>(y)).here();
    switch (h.cBitCount) {
    // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1. With 4 bits per pixel,
    // even columns are the high half of the byte.
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4: return (x & 1) ? (row[x >> 1] & 0x0Fu) : (row[x >> 1] >> 4);
    default: return row[x];
    }
}

}  // namespace

bool ParseIconResource(const void* pData, std::size_t cb, IconImage* pOut, int cxWanted) {
    *pOut = IconImage{};
    if (!pData) return false;
    const Reader r(pData, cb);
    std::size_t off = 0;
    bool found = false;
    BitmapHeader bestMask, bestColor;
    // Every icon in the chain is validated, even after a match, so one malformed entry fails the
    // whole resource.
    for (int n = 0; n < kMaxIconsInArray; ++n) {
        Reader head = r.from(off);
        const USHORT type = head.u16();
        head.skip(4);
        const ULONG offNext = head.u32();
        if (head.failed() || type != kTypeBA) return false;
        BitmapHeader mask, color;
        std::size_t next = 0;
        // The colour header starts right after the mask's colour table, which is where the first
        // call leaves next.
        if (!ReadBitmapHeader(r, off + 14, &mask, &next) || !ReadBitmapHeader(r, next, &color, &next)) return false;
        if (mask.cBitCount != 1 || mask.cx != color.cx || mask.cy != 2 * color.cy) return false;
        if (!BitsFit(r, mask) || !BitsFit(r, color)) return false;
        // With a wanted width the first match is kept. Otherwise a larger area wins, and of equal
        // ones the first stays.
        const bool fBetter = cxWanted > 0 ? !found && static_cast<int>(color.cx) == cxWanted
                                          : !found || static_cast<int>(color.cx) * color.cy >
                                                          static_cast<int>(bestColor.cx) * bestColor.cy;
        if (fBetter) {
            bestMask = mask;
            bestColor = color;
            found = true;
        }
        if (offNext == 0) break;
        // Offsets that must grow cannot form a loop.
        if (offNext <= off) return false;  // the chain only goes forward
        off = offNext;
        // A chain that still continues after the last permitted icon is refused, not cut short.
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
            const unsigned xorBit = PixelAt(r, bestMask, x, y);
            // The AND rows are stored after the XOR rows: for a height of 32, XOR uses rows 0 to
            // 31 and AND rows 32 to 63.
            const unsigned andBit = PixelAt(r, bestMask, x, y + cy);
            std::uint32_t px;
            if (andBit && !xorBit) {
                px = 0;  // transparent
            } else if (andBit) {
                px = 0xFF000000u;  // inverted screen: black
            } else {
                const unsigned idx = PixelAt(r, bestColor, x, y);
                // An index cannot exceed what its bit count allows, and ReadBitmapHeader checked
                // that a table of that size is present. Entries are stored blue, green, red: bytes
                // 10, 20, 30 in hex become 0xFF302010.
                const BYTE* rgb = r.from(bestColor.offColors + 3u * idx).here();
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
