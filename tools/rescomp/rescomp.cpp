// The binary layouts of the platform's resources and of the resource module.
#include "rescomp.h"

#include <cstdint>
#include <sstream>

#include "api/win.h"

namespace rc {

namespace {

// Little-endian byte builder with back-patching.
struct Writer {
    Bytes b;
    size_t Pos() const { return b.size(); }
    void U8(unsigned v) { b.push_back(static_cast<std::uint8_t>(v)); }
    void U16(unsigned v) {
        U8(v & 0xFF);
        U8((v >> 8) & 0xFF);
    }
    void U32(ULONG v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void Str(const std::string& s) {  // with its zero byte
        b.insert(b.end(), s.begin(), s.end());
        U8(0);
    }
    void Append(const Bytes& v) { b.insert(b.end(), v.begin(), v.end()); }
    void Pad(size_t n) { b.resize(b.size() + n, 0); }
    void Put16(size_t at, unsigned v) {
        b[at] = static_cast<std::uint8_t>(v & 0xFF);
        b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    }
    void Put32(size_t at, ULONG v) {
        Put16(at, v & 0xFFFF);
        Put16(at + 2, v >> 16);
    }
};

// A predefined window class is a "name" whose high word is 0xFFFF; its number
// is the low word.
bool IsPredefinedClass(PCSZ pszClass) {
    return (reinterpret_cast<std::uintptr_t>(pszClass) >> 16) == 0xFFFFu;
}
USHORT PredefinedClassNumber(PCSZ pszClass) {
    return static_cast<USHORT>(reinterpret_cast<std::uintptr_t>(pszClass) & 0xFFFFu);
}

void WriteMenu(Writer& w, const std::vector<MenuItem>& items) {
    const size_t at = w.Pos();
    w.U16(0);  // length, patched below
    w.U16(0);
    w.U16(kCodePage);
    w.U16(4);
    w.U16(static_cast<unsigned>(items.size()));
    for (const MenuItem& item : items) {
        w.U16(item.afStyle);
        w.U16(item.afAttribute);
        w.U16(item.id);
        w.Str(item.text);  // every item has one, empty when it shows none
        if (item.afStyle & MIS_SUBMENU) WriteMenu(w, item.submenu);
    }
    w.Put16(at, static_cast<unsigned>(w.Pos() - at));
}

// The dialog's windows in template order: each item followed by its children.
void Flatten(const DialogItem& item, std::vector<const DialogItem*>* pOut) {
    pOut->push_back(&item);
    for (const DialogItem& child : item.children) Flatten(child, pOut);
}

}  // namespace

PresParam Font(const std::string& nameSize) {
    PresParam pp{PP_FONTNAMESIZE, Bytes(nameSize.begin(), nameSize.end())};
    pp.value.push_back(0);
    return pp;
}

PresParam ForegroundColorIndex(LONG lColor) {
    const ULONG v = static_cast<ULONG>(lColor);
    return {PP_FOREGROUNDCOLORINDEX,
            {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
             static_cast<std::uint8_t>(v >> 24)}};
}

Bytes FrameFlags(ULONG fcf) {
    return {static_cast<std::uint8_t>(fcf), static_cast<std::uint8_t>(fcf >> 8), static_cast<std::uint8_t>(fcf >> 16),
            static_cast<std::uint8_t>(fcf >> 24)};
}

Bytes CompileMenu(const Menu& menu) {
    Writer w;
    WriteMenu(w, menu.items);
    return w.b;
}

Bytes CompileAccelTable(const AccelTable& table) {
    Writer w;
    w.U16(static_cast<unsigned>(table.entries.size()));
    w.U16(kCodePage);
    for (const Accel& a : table.entries) {
        w.U16(a.fs);
        w.U16(a.key);
        w.U16(a.cmd);
    }
    return w.b;
}

Bytes CompileDialog(const Dialog& dialog) {
    constexpr size_t kHeader = 14, kItem = 30;
    constexpr unsigned kNone = 0xFFFF;
    std::vector<const DialogItem*> items;
    Flatten(dialog.frame, &items);

    Writer w;
    w.U16(0);  // length, patched at the end
    w.U16(0);  // template type
    w.U16(kCodePage);
    w.U16(kHeader);  // offset of the item array
    w.U16(1);        // template status
    w.U16(dialog.iFocus);
    w.U16(0);
    w.Pad(kItem * items.size());

    // The variable area: per item its class name, text, control data and
    // presentation parameters, each where the item's record points.
    for (size_t i = 0; i < items.size(); ++i) {
        const DialogItem& it = *items[i];
        const size_t rec = kHeader + kItem * i;
        w.Put16(rec + 0, 0);  // item status
        w.Put16(rec + 2, static_cast<unsigned>(it.children.size()));
        if (IsPredefinedClass(it.pszClass)) {
            w.Put16(rec + 4, 0);
            w.Put16(rec + 6, PredefinedClassNumber(it.pszClass));
        } else {
            const std::string cls = it.pszClass ? it.pszClass : "";
            w.Put16(rec + 4, static_cast<unsigned>(cls.size()));
            w.Put16(rec + 6, static_cast<unsigned>(w.Pos()));
            w.Str(cls);
        }
        w.Put16(rec + 8, static_cast<unsigned>(it.text.size()));
        w.Put16(rec + 10, static_cast<unsigned>(w.Pos()));
        w.Str(it.text);
        w.Put32(rec + 12, it.flStyle);
        w.Put16(rec + 16, static_cast<USHORT>(it.x));
        w.Put16(rec + 18, static_cast<USHORT>(it.y));
        w.Put16(rec + 20, static_cast<USHORT>(it.cx));
        w.Put16(rec + 22, static_cast<USHORT>(it.cy));
        w.Put16(rec + 24, it.id);
        w.Put16(rec + 28, it.ctlData.empty() ? kNone : static_cast<unsigned>(w.Pos()));
        w.Append(it.ctlData);
        if (it.presParams.empty()) {
            w.Put16(rec + 26, kNone);
        } else {
            w.Put16(rec + 26, static_cast<unsigned>(w.Pos()));
            const size_t at = w.Pos();
            w.U32(0);  // length of the entries, patched below
            for (const PresParam& pp : it.presParams) {
                w.U32(pp.id);
                w.U32(static_cast<ULONG>(pp.value.size()));
                w.Append(pp.value);
            }
            w.Put32(at, static_cast<ULONG>(w.Pos() - at - 4));
        }
    }
    w.Put16(0, static_cast<unsigned>(w.Pos()));
    return w.b;
}

// ---- icons ------------------------------------------------------------------

bool ParseIconText(const std::string& text, std::vector<IconPicture>* pPictures, std::string* pError) {
    std::map<char, int> legend;
    std::vector<IconPicture> pictures;
    IconPicture* pCur = nullptr;
    int row = 0;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        *pError = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (pCur) {
            if (line == "end") {
                if (row != pCur->cy) return fail("picture has " + std::to_string(row) + " lines, not " +
                                                 std::to_string(pCur->cy));
                pCur = nullptr;
                continue;
            }
            if (row >= pCur->cy) return fail("more lines than the picture's height (missing \"end\"?)");
            if (static_cast<int>(line.size()) != pCur->cx)
                return fail("line has " + std::to_string(line.size()) + " pixels, not " + std::to_string(pCur->cx));
            for (int x = 0; x < pCur->cx; ++x) {
                auto it = legend.find(line[static_cast<size_t>(x)]);
                if (it == legend.end()) return fail(std::string("character '") + line[static_cast<size_t>(x)] +
                                                    "' is not in the legend");
                pCur->pixels[static_cast<size_t>(row * pCur->cx + x)] = it->second;
            }
            ++row;
            continue;
        }
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word[0] == '#') continue;
        if (word == "colour") {
            std::string ch, value;
            if (!(words >> ch >> value) || ch.size() != 1) return fail("expected: colour <character> <index|clear>");
            int index = kClear;
            if (value != "clear") {
                char* end = nullptr;
                long v = std::strtol(value.c_str(), &end, 10);
                if (*end != 0 || v < 0 || v > 15) return fail("colour index must be 0 to 15 or \"clear\"");
                index = static_cast<int>(v);
            }
            if (!legend.emplace(ch[0], index).second) return fail("character '" + ch + "' defined twice");
        } else if (word == "picture") {
            int cx = 0, cy = 0;
            if (!(words >> cx >> cy) || cx < 1 || cy < 1 || cx > 256 || cy > 256)
                return fail("expected: picture <width> <height>, 1 to 256 each");
            pictures.push_back(IconPicture{cx, cy, std::vector<int>(static_cast<size_t>(cx * cy), kClear)});
            pCur = &pictures.back();
            row = 0;
        } else {
            return fail("unknown word \"" + word + "\"");
        }
    }
    if (pCur) return fail("picture not closed with \"end\"");
    if (pictures.empty()) return fail("no picture");
    *pPictures = std::move(pictures);
    return true;
}

namespace {

// The 16 colours of a colour icon, as red, green, blue.
constexpr ULONG kIconColours[16] = {0x000000, 0xFFFFFF, 0x0000FF, 0xFF0000, 0xFF00FF, 0x00FF00,
                                    0x00FFFF, 0xFFFF00, 0x404040, 0x000080, 0x800000, 0x800080,
                                    0x008000, 0x008080, 0x783400, 0xC0C0C0};

size_t RowBytes(int cx, int bits) { return ((static_cast<size_t>(cx) * bits + 31) / 32) * 4; }

void ColourEntry(Writer& w, ULONG rgb) {  // stored blue, green, red
    w.U8(rgb & 0xFF);
    w.U8((rgb >> 8) & 0xFF);
    w.U8((rgb >> 16) & 0xFF);
}

void FileHeader(Writer& w, int cx, int cy, ULONG offBits, int bits) {
    w.U8('C');
    w.U8('I');
    w.U32(26);
    w.U16(static_cast<unsigned>(cx / 2));  // hotspot at the centre
    w.U16(static_cast<unsigned>(cy / 2));
    w.U32(offBits);
    w.U32(12);
    w.U16(static_cast<unsigned>(cx));
    w.U16(static_cast<unsigned>(bits == 1 ? 2 * cy : cy));  // the masks are twice as high
    w.U16(1);
    w.U16(static_cast<unsigned>(bits));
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
    size_t offBits = cHeaders * cbOne;
    std::vector<ULONG> maskAt, colourAt;
    for (const IconPicture& p : pictures) {
        if (p.cx > 0xFFFF / 2 || p.cy > 0xFFFF / 2 || static_cast<size_t>(p.cx * p.cy) != p.pixels.size()) {
            *pError = "icon picture has an impossible size";
            return false;
        }
        maskAt.push_back(static_cast<ULONG>(offBits));
        offBits += RowBytes(p.cx, 1) * 2 * static_cast<size_t>(p.cy);
        colourAt.push_back(static_cast<ULONG>(offBits));
        offBits += RowBytes(p.cx, 4) * static_cast<size_t>(p.cy);
    }

    Writer w;
    for (size_t i = 0; i < cHeaders; ++i) {
        const IconPicture& p = pictures[i];
        w.U8('B');
        w.U8('A');
        w.U32(static_cast<ULONG>(kArrayHeader + kFileHeader));
        w.U32(i + 1 < cHeaders ? static_cast<ULONG>((i + 1) * cbOne) : 0);
        w.U16(i == 0 ? 0 : 640);  // the first serves any display
        w.U16(i == 0 ? 0 : 480);
        FileHeader(w, p.cx, p.cy, maskAt[i], 1);
        ColourEntry(w, 0x000000);
        ColourEntry(w, 0xFFFFFF);
        FileHeader(w, p.cx, p.cy, colourAt[i], 4);
        for (ULONG rgb : kIconColours) ColourEntry(w, rgb);
    }
    for (const IconPicture& p : pictures) {
        const size_t cbMask = RowBytes(p.cx, 1), cbColour = RowBytes(p.cx, 4);
        auto at = [&](int x, int yBottomUp) { return p.pixels[static_cast<size_t>((p.cy - 1 - yBottomUp) * p.cx + x)]; };
        // XOR mask (all 0), then the AND mask, bottom row first.
        w.Pad(cbMask * static_cast<size_t>(p.cy));
        for (int y = 0; y < p.cy; ++y) {
            Bytes row(cbMask, 0);
            for (int x = 0; x < p.cx; ++x)
                if (at(x, y) == kClear) row[static_cast<size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            w.Append(row);
        }
        for (int y = 0; y < p.cy; ++y) {
            Bytes row(cbColour, 0);
            for (int x = 0; x < p.cx; ++x) {
                const int c = at(x, y) == kClear ? 0 : at(x, y);
                row[static_cast<size_t>(x / 2)] |= static_cast<std::uint8_t>(x % 2 == 0 ? c << 4 : c);
            }
            w.Append(row);
        }
    }
    *pOut = std::move(w.b);
    return true;
}

// ---- the module ---------------------------------------------------------------

bool WriteModule(const std::string& moduleName, const std::string& description,
                 const std::vector<ModuleEntry>& entries, Bytes* pOut, std::string* pError) {
    constexpr size_t kOld = 64, kNew = 64;
    const size_t cSeg = entries.size();
    if (cSeg == 0 || cSeg > 4096 || moduleName.size() > 255 || description.size() > 255) {
        *pError = "a module holds 1 to 4096 resources and names of at most 255 characters";
        return false;
    }
    // Table positions, relative to the new header.
    const size_t segTab = kNew;
    const size_t resTab = segTab + 8 * cSeg;
    const size_t nameTab = resTab + 4 * cSeg;
    const size_t cbNames = 1 + moduleName.size() + 2 + 1;  // name, ordinal 0, end of table
    const size_t modTab = nameTab + cbNames;                // no module references
    const size_t impTab = modTab;                           // imported names: one empty byte
    const size_t entTab = impTab + 1;                       // entry table: no bundles
    const size_t cbEntries = 1;
    const size_t nonRes = kOld + entTab + cbEntries;  // absolute
    const size_t cbNonRes = 1 + description.size() + 2 + 1;
    if (entTab + cbEntries > 0xFFFF) {
        *pError = "module tables too large";
        return false;
    }

    Writer w;
    // Old header: a header-only program image, the new header right after it.
    w.U8('M');
    w.U8('Z');
    w.U16(kOld % 512);  // bytes in the last page
    w.U16(1);           // pages
    w.U16(0);           // relocations
    w.U16(kOld / 16);   // header paragraphs
    w.U16(0);           // minimum extra paragraphs
    w.U16(0xFFFF);      // maximum extra paragraphs
    w.Pad(0x18 - w.Pos());
    w.U16(0x40);  // relocation table position: a new-style executable
    w.Pad(0x3C - w.Pos());
    w.U32(kOld);

    // New header.
    w.U8('N');
    w.U8('E');
    w.U8(5);  // linker version
    w.U8(0);
    w.U16(static_cast<unsigned>(entTab));
    w.U16(static_cast<unsigned>(cbEntries));
    w.U32(0);  // CRC
    w.U16(0);  // module flags: no code, no data
    w.U16(0);  // automatic data segment: none
    w.U16(0);  // heap
    w.U16(0);  // stack
    w.U32(0);  // CS:IP
    w.U32(0);  // SS:SP
    w.U16(static_cast<unsigned>(cSeg));
    w.U16(0);  // module references
    w.U16(static_cast<unsigned>(cbNonRes));
    w.U16(static_cast<unsigned>(segTab));
    w.U16(static_cast<unsigned>(resTab));
    w.U16(static_cast<unsigned>(nameTab));
    w.U16(static_cast<unsigned>(modTab));
    w.U16(static_cast<unsigned>(impTab));
    w.U32(static_cast<ULONG>(nonRes));
    w.U16(0);  // moveable entry points
    w.U16(kModuleShift);
    w.U16(static_cast<unsigned>(cSeg));  // resource segments: all of them
    w.U8(1);                             // target: OS/2
    w.U8(0);
    w.Pad(kOld + kNew - w.Pos());

    // Segment data follow the tables, each on a multiple of the alignment.
    const size_t align = size_t{1} << kModuleShift;
    std::vector<size_t> at(cSeg);
    size_t pos = nonRes + cbNonRes;
    for (size_t i = 0; i < cSeg; ++i) {
        const Bytes& d = entries[i].data;
        pos = (pos + align - 1) / align * align;
        if (d.empty() || d.size() > 0x10000 || (pos >> kModuleShift) > 0xFFFF) {
            *pError = "resource " + std::to_string(entries[i].type) + ":" + std::to_string(entries[i].id) +
                      " does not fit a segment (1 to 65,536 bytes, within reach of the sector numbers)";
            return false;
        }
        at[i] = pos;
        pos += d.size();
    }

    for (size_t i = 0; i < cSeg; ++i) {  // segment table
        const size_t cb = entries[i].data.size();
        w.U16(static_cast<unsigned>(at[i] >> kModuleShift));
        w.U16(static_cast<unsigned>(cb & 0xFFFF));  // 0 stands for 65,536
        w.U16(entries[i].fsSegment);
        w.U16(static_cast<unsigned>(cb & 0xFFFF));
    }
    for (const ModuleEntry& e : entries) {  // resource table
        w.U16(e.type);
        w.U16(e.id);
    }
    w.U8(static_cast<unsigned>(moduleName.size()));  // resident names
    w.b.insert(w.b.end(), moduleName.begin(), moduleName.end());
    w.U16(0);
    w.U8(0);
    w.U8(0);  // imported names
    w.U8(0);  // entry table
    w.U8(static_cast<unsigned>(description.size()));  // non-resident names
    w.b.insert(w.b.end(), description.begin(), description.end());
    w.U16(0);
    w.U8(0);
    for (size_t i = 0; i < cSeg; ++i) {
        w.Pad(at[i] - w.Pos());
        w.Append(entries[i].data);
    }
    *pOut = std::move(w.b);
    return true;
}

bool CompileScript(const Script& script, const std::map<std::string, Bytes>& inputs, Bytes* pModule,
                   std::string* pError) {
    std::vector<ModuleEntry> entries;
    for (const Resource& r : script.resources) {
        ModuleEntry e{r.type, r.id, r.fsSegment, {}};
        const std::string what = "resource " + std::to_string(r.type) + ":" + std::to_string(r.id) + ": ";
        auto input = [&](const std::string& name, const Bytes** ppb) {
            auto it = inputs.find(name);
            if (it == inputs.end()) {
                *pError = what + "no input named \"" + name + "\" was given";
                return false;
            }
            *ppb = &it->second;
            return true;
        };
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
            if (!ParseIconText(std::string(pb->begin(), pb->end()), &pictures, &why) ||
                !CompileIcon(pictures, &e.data, &why)) {
                *pError = what + ic->input + ": " + why;
                return false;
            }
        } else if (const DataFile* df = std::get_if<DataFile>(&r.content)) {
            const Bytes* pb = nullptr;
            if (!input(df->input, &pb)) return false;
            e.data = *pb;
        }
        entries.push_back(std::move(e));
    }
    return WriteModule(script.moduleName, script.description, entries, pModule, pError);
}

}  // namespace rc
