// The binary layouts of the platform's resources and of the resource module.
#include "rescomp.h"

#include <cstdint>
#include <sstream>

#include "api/lebytes.h"
#include "api/win.h"

namespace zoetra::rescomp {

namespace {

using Writer = zoetra::bytes::Writer;

// A predefined window class is a "name" whose high word is 0xFFFF; its number
// is the low word.
bool IsPredefinedClass(PCSZ pszClass) { return (reinterpret_cast<std::uintptr_t>(pszClass) >> 16) == 0xFFFFu; }
// Meaningful once IsPredefinedClass has said yes; for an ordinary string pointer the low word is
// just part of an address. A value of 0xFFFF0006 gives 6.
USHORT PredefinedClassNumber(PCSZ pszClass) {
    return static_cast<USHORT>(reinterpret_cast<std::uintptr_t>(pszClass) & 0xFFFFu);
}

// Writes one menu template and calls itself for submenus, so a submenu's template lies inside its
// parent's, directly after the item that opens it. The fixed part is five words, 10 bytes, and an
// item adds three words and its text.
void WriteMenu(Writer& w, const std::vector<MenuItem>& items) {
    const size_t at = w.pos();
    w.u16(0);  // length, patched below
    w.u16(0);
    w.u16(kCodePage);
    w.u16(4);
    w.u16(static_cast<unsigned>(items.size()));
    for (const MenuItem& item : items) {
        w.u16(item.afStyle);
        w.u16(item.afAttribute);
        w.u16(item.id);
        w.str(item.text);  // every item has one, empty when it shows none
        // The style bit decides, not the list: with MIS_SUBMENU and an empty list a 10-byte
        // template with no items is written, and without the bit a filled submenu list is left
        // out. The bit tells a reader whether a template or the next item follows.
        if (item.afStyle & MIS_SUBMENU) WriteMenu(w, item.submenu);
    }
    // Patched after the loop because the length includes the nested templates. It counts from this
    // template's own start, not from the start of the resource.
    w.put16(at, static_cast<unsigned>(w.pos() - at));
}

// The dialog's windows in template order: each item followed by its children.
void Flatten(const DialogItem& item, std::vector<const DialogItem*>* pOut) {
    // A parent goes in before its children and a child's whole subtree before its next sibling. A
    // frame with children A and B, where A has a child A1, gives frame, A, A1, B. With the child
    // counts 2, 1, 0, 0 that CompileDialog stores, the tree can be rebuilt from the flat list. The
    // pointers refer into the caller's dialog.
    pOut->push_back(&item);
    for (const DialogItem& child : item.children) Flatten(child, pOut);
}

}  // namespace

// The closing zero belongs to the value and so to its stored length: "8.Helv" gives 7 bytes.
PresParam Font(const std::string& nameSize) {
    PresParam pp{PP_FONTNAMESIZE, Bytes(nameSize.begin(), nameSize.end())};
    pp.value.push_back(0);
    return pp;
}

// The index goes low byte first. Negative indices keep their two's complement bits, so -2 becomes
// FE FF FF FF.
PresParam ForegroundColorIndex(LONG lColor) {
    const ULONG v = static_cast<ULONG>(lColor);
    return {PP_FOREGROUNDCOLORINDEX,
            {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
             static_cast<std::uint8_t>(v >> 24)}};
}

// Low byte first, so 0x0000083B becomes 3B 08 00 00. The result is meant for DialogItem::ctlData.
Bytes FrameFlags(ULONG fcf) {
    return {static_cast<std::uint8_t>(fcf), static_cast<std::uint8_t>(fcf >> 8), static_cast<std::uint8_t>(fcf >> 16),
            static_cast<std::uint8_t>(fcf >> 24)};
}

Bytes CompileMenu(const Menu& menu) {
    Bytes out;
    Writer w(out);
    WriteMenu(w, menu.items);
    return out;
}

// A 4-byte header, then 6 bytes per entry: two entries make 16 bytes. The count comes before the
// code page here, while in a menu it comes after.
Bytes CompileAccelTable(const AccelTable& table) {
    Bytes out;
    Writer w(out);
    w.u16(static_cast<unsigned>(table.entries.size()));
    w.u16(kCodePage);
    for (const Accel& a : table.entries) {
        w.u16(a.fs);
        w.u16(a.key);
        w.u16(a.cmd);
    }
    return out;
}

// Builds the template in two areas: a fixed record per window, then the variable data the records
// point to. Offsets count from the start of the template. With two windows the records lie at 14
// and 44 and the variable data begins at 74.
Bytes CompileDialog(const Dialog& dialog) {
    constexpr size_t kHeader = 14, kItem = 30;
    constexpr unsigned kNone = 0xFFFF;
    std::vector<const DialogItem*> items;
    Flatten(dialog.frame, &items);

    Bytes out;
    Writer w(out);
    w.u16(0);  // length, patched at the end
    w.u16(0);  // template type
    w.u16(kCodePage);
    w.u16(kHeader);  // offset of the item array
    w.u16(1);        // template status
    w.u16(dialog.iFocus);
    w.u16(0);
    // Reserves all records before any variable data is appended. From here on w.pos() is the
    // offset of the next variable item, while put16 and put32 fill in the reserved space behind
    // it.
    w.pad(kItem * items.size());

    // The variable area: per item its class name, text, control data and
    // presentation parameters, each where the item's record points.
    for (size_t i = 0; i < items.size(); ++i) {
        const DialogItem& it = *items[i];
        const size_t rec = kHeader + kItem * i;
        w.put16(rec + 0, 0);  // item status
        w.put16(rec + 2, static_cast<unsigned>(it.children.size()));
        // A name length of 0 marks a predefined class; the next word then holds the class number
        // instead of an offset, and nothing goes into the variable area.
        if (IsPredefinedClass(it.pszClass)) {
            w.put16(rec + 4, 0);
            w.put16(rec + 6, PredefinedClassNumber(it.pszClass));
        } else {
            const std::string cls = it.pszClass ? it.pszClass : "";
            w.put16(rec + 4, static_cast<unsigned>(cls.size()));
            w.put16(rec + 6, static_cast<unsigned>(w.pos()));
            w.str(cls);
        }
        w.put16(rec + 8, static_cast<unsigned>(it.text.size()));
        w.put16(rec + 10, static_cast<unsigned>(w.pos()));
        w.str(it.text);
        w.put32(rec + 12, it.flStyle);
        // Through USHORT a negative coordinate keeps its 16-bit pattern: -1 is stored as 0xFFFF.
        w.put16(rec + 16, static_cast<USHORT>(it.x));
        w.put16(rec + 18, static_cast<USHORT>(it.y));
        w.put16(rec + 20, static_cast<USHORT>(it.cx));
        w.put16(rec + 22, static_cast<USHORT>(it.cy));
        w.put16(rec + 24, it.id);
        // The offset must be taken before the append moves the position. Control data precedes the
        // presentation parameters in the variable area, so this word at 28 is filled before the
        // one at 26.
        w.put16(rec + 28, it.ctlData.empty() ? kNone : static_cast<unsigned>(w.pos()));
        w.append(it.ctlData);
        if (it.presParams.empty()) {
            w.put16(rec + 26, kNone);
        } else {
            w.put16(rec + 26, static_cast<unsigned>(w.pos()));
            const size_t at = w.pos();
            w.u32(0);  // length of the entries, patched below
            for (const PresParam& pp : it.presParams) {
                w.u32(pp.id);
                w.u32(static_cast<ULONG>(pp.value.size()));
                w.append(pp.value);
            }
            // The length leaves out its own 4 bytes. A single font parameter "8.Helv" takes 4 + 4
            // + 7 = 15, so 15 is stored and the block occupies 19 bytes.
            w.put32(at, static_cast<ULONG>(w.pos() - at - 4));
        }
    }
    w.put16(0, static_cast<unsigned>(w.pos()));
    return out;
}

// ---- icons ------------------------------------------------------------------

bool ParseIconText(const std::string& text, std::vector<IconPicture>* pPictures, std::string* pError) {
    // The legend is shared by all pictures of the text, and a character must be defined above the
    // first picture line that uses it.
    std::map<char, int> legend;
    std::vector<IconPicture> pictures;
    // Null while legend and picture lines are expected, set while pixel lines are read. It points
    // into the vector, which is safe from reallocation because a picture is added only while this
    // is null.
    IconPicture* pCur = nullptr;
    int row = 0;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    // Reads lineNo by reference, so the message names the line being parsed, counted from 1. The
    // caller's pictures stay untouched on failure, as they are assigned only at the end.
    auto fail = [&](const std::string& why) {
        *pError = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        // With a carriage return left on, "end" would not match and pixel lines would be one
        // character too long.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Inside a picture a line is taken as it stands: '#' is a pixel character and a blank line
        // is an error. "end" is tested first, so a picture three pixels wide cannot have a row
        // spelled that way.
        if (pCur) {
            if (line == "end") {
                if (row != pCur->cy)
                    return fail("picture has " + std::to_string(row) + " lines, not " + std::to_string(pCur->cy));
                pCur = nullptr;
                continue;
            }
            // Must precede the pixel loop, as it keeps row * cx + x inside the pixel array.
            if (row >= pCur->cy) return fail("more lines than the picture's height (missing \"end\"?)");
            if (static_cast<int>(line.size()) != pCur->cx)
                return fail("line has " + std::to_string(line.size()) + " pixels, not " + std::to_string(pCur->cx));
            for (int x = 0; x < pCur->cx; ++x) {
                auto it = legend.find(line[static_cast<size_t>(x)]);
                if (it == legend.end())
                    return fail(std::string("character '") + line[static_cast<size_t>(x)] + "' is not in the legend");
                pCur->pixels[static_cast<size_t>(row * pCur->cx + x)] = it->second;
            }
            ++row;
            continue;
        }
        std::istringstream words(line);
        std::string word;
        // Skips blank lines and comments, which are possible only between pictures.
        if (!(words >> word) || word[0] == '#') continue;
        if (word == "colour") {
            std::string ch, value;
            // Extraction skips white space, so a blank can't be a legend character. The size test
            // also refuses a character that takes several bytes in the text's encoding.
            if (!(words >> ch >> value) || ch.size() != 1) return fail("expected: colour <character> <index|clear>");
            int index = kClear;
            if (value != "clear") {
                char* end = nullptr;
                long v = std::strtol(value.c_str(), &end, 10);
                // The test of *end refuses "7x" as well as "x", for which strtol returns 0 without
                // consuming anything.
                if (*end != 0 || v < 0 || v > 15) return fail("colour index must be 0 to 15 or \"clear\"");
                index = static_cast<int>(v);
            }
            // emplace leaves an existing entry alone and reports false, which catches a second
            // definition even when it gives the same colour.
            if (!legend.emplace(ch[0], index).second) return fail("character '" + ch + "' defined twice");
        } else if (word == "picture") {
            int cx = 0, cy = 0;
            // Failed extraction is caught along with the range. The limit of 256 keeps cx * cy at
            // 65,536 or less.
            if (!(words >> cx >> cy) || cx < 1 || cy < 1 || cx > 256 || cy > 256)
                return fail("expected: picture <width> <height>, 1 to 256 each");
            pictures.push_back(IconPicture{cx, cy, std::vector<int>(static_cast<size_t>(cx * cy), kClear)});
            pCur = &pictures.back();
            row = 0;
        } else {
            return fail("unknown word \"" + word + "\"");
        }
    }
    // The text ran out inside a picture, so its row count was never checked.
    if (pCur) return fail("picture not closed with \"end\"");
    if (pictures.empty()) return fail("no picture");
    *pPictures = std::move(pictures);
    return true;
}

namespace {

// The 16 colours of a colour icon, as red, green, blue.
constexpr ULONG kIconColours[16] = {0x000000, 0xFFFFFF, 0x0000FF, 0xFF0000, 0xFF00FF, 0x00FF00, 0x00FFFF, 0xFFFF00,
                                    0x404040, 0x000080, 0x800000, 0x800080, 0x008000, 0x008080, 0x783400, 0xC0C0C0};

// Rows are padded to whole 32-bit units. 20 pixels at 4 bits are 80 bits, giving 12 bytes; 33
// pixels at 1 bit give 8.
size_t RowBytes(int cx, int bits) { return ((static_cast<size_t>(cx) * bits + 31) / 32) * 4; }

void ColourEntry(Writer& w, ULONG rgb) {  // stored blue, green, red
    w.u8(rgb & 0xFF);
    w.u8((rgb >> 8) & 0xFF);
    w.u8((rgb >> 16) & 0xFF);
}

// Writes exactly 26 bytes, which CompileIcon counts as kFileHeader; the two must change together.
// offBits counts from the start of the whole icon resource. For a 32 x 32 icon the mask header
// says 64 high, but both hotspots are 16, 16.
void FileHeader(Writer& w, int cx, int cy, ULONG offBits, int bits) {
    w.u8('C');
    w.u8('I');
    w.u32(26);
    w.u16(static_cast<unsigned>(cx / 2));  // hotspot at the centre
    w.u16(static_cast<unsigned>(cy / 2));
    w.u32(offBits);
    w.u32(12);
    w.u16(static_cast<unsigned>(cx));
    w.u16(static_cast<unsigned>(bits == 1 ? 2 * cy : cy));  // the masks are twice as high
    w.u16(1);
    w.u16(static_cast<unsigned>(bits));
}

}  // namespace

// Each icon is a pair of bitmaps: the masks (1 bit per pixel, twice the
// icon's height: the XOR mask in the lower half, the AND mask in the upper
// half) and the colour image (4 bits per pixel). Rows are stored bottom row
// first. A clear pixel has AND 1, XOR 0 and colour 0; any other pixel AND 0,
// XOR 0 and its colour.
bool CompileIcon(const std::vector<IconPicture>& pictures, Bytes* pOut, std::string* pError) {
    constexpr size_t kArrayHeader = 14, kFileHeader = 26;
    if (pictures.empty()) {
        *pError = "an icon needs at least one picture";
        return false;
    }
    const size_t cHeaders = pictures.size();
    const size_t cbOne = kArrayHeader + 2 * kFileHeader + 2 * 3 + 16 * 3;  // 120
    // First pass: all headers come first, then the bits of picture after picture. One 32 x 32
    // picture has its masks at 120 (4 * 2 * 32 = 256 bytes) and its colours at 376 (16 * 32 = 512
    // bytes), 888 bytes in total. The second pass must write the bits in this same order and size.
    size_t offBits = cHeaders * cbOne;
    std::vector<ULONG> maskAt, colourAt;
    for (const IconPicture& p : pictures) {
        // 32,767 is the largest height that still fits 16 bits when doubled for the masks. The
        // pixel count must match because the lookup below indexes by cx and cy.
        if (p.cx > 0xFFFF / 2 || p.cy > 0xFFFF / 2 || static_cast<size_t>(p.cx * p.cy) != p.pixels.size()) {
            *pError = "icon picture has an impossible size";
            return false;
        }
        maskAt.push_back(static_cast<ULONG>(offBits));
        offBits += RowBytes(p.cx, 1) * 2 * static_cast<size_t>(p.cy);
        colourAt.push_back(static_cast<ULONG>(offBits));
        offBits += RowBytes(p.cx, 4) * static_cast<size_t>(p.cy);
    }

    Bytes out;
    Writer w(out);
    for (size_t i = 0; i < cHeaders; ++i) {
        const IconPicture& p = pictures[i];
        w.u8('B');
        w.u8('A');
        w.u32(static_cast<ULONG>(kArrayHeader + kFileHeader));
        // Position of the next picture's header, 0 for the last: with two pictures 120, then 0.
        w.u32(i + 1 < cHeaders ? static_cast<ULONG>((i + 1) * cbOne) : 0);
        w.u16(i == 0 ? 0 : 640);  // the first serves any display
        w.u16(i == 0 ? 0 : 480);
        FileHeader(w, p.cx, p.cy, maskAt[i], 1);
        ColourEntry(w, 0x000000);
        ColourEntry(w, 0xFFFFFF);
        FileHeader(w, p.cx, p.cy, colourAt[i], 4);
        for (ULONG rgb : kIconColours) ColourEntry(w, rgb);
    }
    for (const IconPicture& p : pictures) {
        const size_t cbMask = RowBytes(p.cx, 1), cbColour = RowBytes(p.cx, 4);
        // Pixels are held top line first, so y = 0 reads the last line: row 31 of a picture 32
        // high.
        auto at = [&](int x, int yBottomUp) {
            return p.pixels[static_cast<size_t>((p.cy - 1 - yBottomUp) * p.cx + x)];
        };
        // XOR mask (all 0), then the AND mask, bottom row first.
        w.pad(cbMask * static_cast<size_t>(p.cy));
        for (int y = 0; y < p.cy; ++y) {
            Bytes row(cbMask, 0);
            // The leftmost pixel is the highest bit of its byte. A clear pixel at x = 10 sets 0x20
            // in byte 1.
            for (int x = 0; x < p.cx; ++x)
                if (at(x, y) == kClear) row[static_cast<size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            w.append(row);
        }
        for (int y = 0; y < p.cy; ++y) {
            Bytes row(cbColour, 0);
            for (int x = 0; x < p.cx; ++x) {
                // kClear is -1 and would set bits of the neighbouring pixel too, so it has to
                // become 0 first. An even x takes the high half of the byte: colour 12 at x = 5
                // puts 0x0C into byte 2.
                const int c = at(x, y) == kClear ? 0 : at(x, y);
                row[static_cast<size_t>(x / 2)] |= static_cast<std::uint8_t>(x % 2 == 0 ? c << 4 : c);
            }
            w.append(row);
        }
    }
    *pOut = std::move(out);
    return true;
}

// ---- the module ---------------------------------------------------------------

namespace {

constexpr size_t kOldHeader = 64, kNewHeader = 64;

// Where the tables go: positions relative to the new header, but for the
// non-resident names, which the format places absolutely.
struct ModuleLayout {
    size_t segTab, resTab, nameTab, modTab, impTab, entTab, cbEntries, nonRes, cbNonRes;
};

// Only computes positions; WriteTables must write the same tables in the same order and size.
// Three segments and the name "ABC" give segTab 64, resTab 88, nameTab 100, modTab and impTab 107,
// entTab 108 and nonRes 64 + 108 + 1 = 173. Names are limited to 255 because their length is
// stored in one byte.
bool LayOutTables(const std::string& moduleName, const std::string& description, size_t cSeg, ModuleLayout* pL,
                  std::string* pError) {
    if (cSeg == 0 || cSeg > 4096 || moduleName.size() > 255 || description.size() > 255) {
        *pError = "a module holds 1 to 4096 resources and names of at most 255 characters";
        return false;
    }
    ModuleLayout& l = *pL;
    l.segTab = kNewHeader;
    l.resTab = l.segTab + 8 * cSeg;
    l.nameTab = l.resTab + 4 * cSeg;
    const size_t cbNames = 1 + moduleName.size() + 2 + 1;  // name, ordinal 0, end of table
    l.modTab = l.nameTab + cbNames;                        // no module references
    l.impTab = l.modTab;                                   // imported names: one empty byte
    l.entTab = l.impTab + 1;                               // entry table: no bundles
    l.cbEntries = 1;
    l.nonRes = kOldHeader + l.entTab + l.cbEntries;  // absolute
    l.cbNonRes = 1 + description.size() + 2 + 1;
    // Positions relative to the new header are stored in 16 bits.
    if (l.entTab + l.cbEntries > 0xFFFF) {
        *pError = "module tables too large";
        return false;
    }
    return true;
}

// The segments' data follow the tables, each on a multiple of the alignment;
// *pAt gets each one's position.
bool PlaceSegments(const std::vector<ModuleEntry>& entries, size_t pos, std::vector<size_t>* pAt, std::string* pError) {
    const size_t align = size_t{1} << kModuleShift;
    pAt->assign(entries.size(), 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        const Bytes& d = entries[i].data;
        // Rounds up to the next multiple of 16: 187 becomes 192, while 192 stays.
        pos = (pos + align - 1) / align * align;
        // An empty resource has to be refused because its size of 0 would read as 65,536 in the
        // segment table. The position is stored in 16-byte units in one word, so a segment can
        // start at 1,048,560 at the latest.
        if (d.empty() || d.size() > 0x10000 || (pos >> kModuleShift) > 0xFFFF) {
            *pError = "resource " + std::to_string(entries[i].type) + ":" + std::to_string(entries[i].id) +
                      " does not fit a segment (1 to 65,536 bytes, within reach of the sector numbers)";
            return false;
        }
        (*pAt)[i] = pos;
        pos += d.size();
    }
    return true;
}

// Old header: a header-only program image, the new header right after it.
void WriteOldHeader(Writer& w) {
    // The padding below uses w.pos() as a file position, so the writer must still be empty here.
    w.u8('M');
    w.u8('Z');
    w.u16(kOldHeader % 512);  // bytes in the last page
    w.u16(1);                 // pages
    w.u16(0);                 // relocations
    w.u16(kOldHeader / 16);   // header paragraphs
    w.u16(0);                 // minimum extra paragraphs
    w.u16(0xFFFF);            // maximum extra paragraphs
    w.pad(0x18 - w.pos());
    w.u16(0x40);  // relocation table position: a new-style executable
    w.pad(0x3C - w.pos());
    // This field at 0x3C holds the new header's position and completes the 64 bytes of the old
    // one.
    w.u32(kOldHeader);
}

// Must directly follow WriteOldHeader, since the closing pad counts from the start of the file.
// The fields take 56 bytes and the pad adds 8.
void WriteNewHeader(Writer& w, const ModuleLayout& l, size_t cSeg) {
    w.u8('N');
    w.u8('E');
    w.u8(5);  // linker version
    w.u8(0);
    w.u16(static_cast<unsigned>(l.entTab));
    w.u16(static_cast<unsigned>(l.cbEntries));
    w.u32(0);  // CRC
    w.u16(0);  // module flags: no code, no data
    w.u16(0);  // automatic data segment: none
    w.u16(0);  // heap
    w.u16(0);  // stack
    w.u32(0);  // CS:IP
    w.u32(0);  // SS:SP
    w.u16(static_cast<unsigned>(cSeg));
    w.u16(0);  // module references
    w.u16(static_cast<unsigned>(l.cbNonRes));
    w.u16(static_cast<unsigned>(l.segTab));
    w.u16(static_cast<unsigned>(l.resTab));
    w.u16(static_cast<unsigned>(l.nameTab));
    w.u16(static_cast<unsigned>(l.modTab));
    w.u16(static_cast<unsigned>(l.impTab));
    w.u32(static_cast<ULONG>(l.nonRes));
    w.u16(0);  // moveable entry points
    w.u16(kModuleShift);
    w.u16(static_cast<unsigned>(cSeg));  // resource segments: all of them
    w.u8(1);                             // target: OS/2
    w.u8(0);
    w.pad(kOldHeader + kNewHeader - w.pos());
}

// The segment, resource, name and entry tables, in the order of the header.
void WriteTables(Writer& w, const std::vector<ModuleEntry>& entries, const std::vector<size_t>& at,
                 const std::string& moduleName, const std::string& description) {
    // Row i here and row i of the resource table describe the same entry, so both loops must keep
    // the order of entries. A segment at 192 is stored as 12.
    for (size_t i = 0; i < entries.size(); ++i) {  // segment table
        const size_t cb = entries[i].data.size();
        w.u16(static_cast<unsigned>(at[i] >> kModuleShift));
        w.u16(static_cast<unsigned>(cb & 0xFFFF));  // 0 stands for 65,536
        w.u16(entries[i].fsSegment);
        w.u16(static_cast<unsigned>(cb & 0xFFFF));
    }
    for (const ModuleEntry& e : entries) {  // resource table
        w.u16(e.type);
        w.u16(e.id);
    }
    // A name table entry is a length byte, the characters and a 16-bit ordinal; the zero byte
    // after it ends the table.
    w.u8(static_cast<unsigned>(moduleName.size()));  // resident names
    w.append(moduleName.data(), moduleName.size());
    w.u16(0);
    w.u8(0);
    w.u8(0);                                          // imported names
    w.u8(0);                                          // entry table
    w.u8(static_cast<unsigned>(description.size()));  // non-resident names
    w.append(description.data(), description.size());
    w.u16(0);
    w.u8(0);
}

}  // namespace

bool WriteModule(const std::string& moduleName, const std::string& description, const std::vector<ModuleEntry>& entries,
                 Bytes* pOut, std::string* pError) {
    ModuleLayout layout;
    std::vector<size_t> at;
    // All positions are settled before anything is written, because the headers and the segment
    // table already contain them. A failure here leaves *pOut unchanged.
    if (!LayOutTables(moduleName, description, entries.size(), &layout, pError) ||
        !PlaceSegments(entries, layout.nonRes + layout.cbNonRes, &at, pError))
        return false;
    Bytes out;
    Writer w(out);
    WriteOldHeader(w);
    WriteNewHeader(w, layout, entries.size());
    WriteTables(w, entries, at, moduleName, description);
    for (size_t i = 0; i < entries.size(); ++i) {
        // Fills the gap up to the planned position. This works only if the headers and tables took
        // exactly the bytes LayOutTables counted; if they took more, the unsigned difference would
        // wrap to a huge value.
        w.pad(at[i] - w.pos());
        w.append(entries[i].data);
    }
    *pOut = std::move(out);
    return true;
}

// Makes one module entry per resource, in script order, and stops at the first failure, so *pError
// describes one resource and *pModule stays as it was.
bool CompileScript(const Script& script, const std::map<std::string, Bytes>& inputs, Bytes* pModule,
                   std::string* pError) {
    std::vector<ModuleEntry> entries;
    for (const Resource& r : script.resources) {
        ModuleEntry e{r.type, r.id, r.fsSegment, {}};
        const std::string what = "resource " + std::to_string(r.type) + ":" + std::to_string(r.id) + ": ";
        // Hands out a pointer into inputs rather than a copy; several resources may name the same
        // input.
        auto input = [&](const std::string& name, const Bytes** ppb) {
            auto it = inputs.find(name);
            if (it == inputs.end()) {
                *pError = what + "no input named \"" + name + "\" was given";
                return false;
            }
            *ppb = &it->second;
            return true;
        };
        // A variant holds one alternative at a time, so the order of these tests does not matter.
        // A Resource whose content was not set holds a Menu, the first alternative, and compiles
        // to a menu without items.
        if (const Menu* m = std::get_if<Menu>(&r.content)) {
            e.data = CompileMenu(*m);
        } else if (const AccelTable* a = std::get_if<AccelTable>(&r.content)) {
            e.data = CompileAccelTable(*a);
        } else if (const Dialog* d = std::get_if<Dialog>(&r.content)) {
            e.data = CompileDialog(*d);
        } else if (const IconFile* ic = std::get_if<IconFile>(&r.content)) {
            const Bytes* pb = nullptr;
            if (!input(ic->input, &pb)) return false;
            std::vector<IconPicture> pictures;
            std::string why;
            // CompileIcon runs only when parsing succeeded, and whichever step fails leaves its
            // message in why.
            if (!ParseIconText(std::string(pb->begin(), pb->end()), &pictures, &why) ||
                !CompileIcon(pictures, &e.data, &why)) {
                *pError = what + ic->input + ": " + why;
                return false;
            }
        } else if (const DataFile* df = std::get_if<DataFile>(&r.content)) {
            const Bytes* pb = nullptr;
            if (!input(df->input, &pb)) return false;
            // An empty input gets through here and is refused by PlaceSegments.
            e.data = *pb;
        }
        entries.push_back(std::move(e));
    }
    return WriteModule(script.moduleName, script.description, entries, pModule, pError);
}

}  // namespace zoetra::rescomp
