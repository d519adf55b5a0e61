// Builders of menu, accelerator and dialog templates in their binary layout,
// for tests that feed the window core templates of their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/lebytes.h"

namespace zoetra::test::templates {

using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& b, unsigned v) { zoetra::bytes::Writer(b).u16(v); }
inline void Put32(Bytes& b, unsigned long v) { zoetra::bytes::Writer(b).u32(static_cast<std::uint32_t>(v)); }
inline void Set16(Bytes& b, std::size_t off, unsigned v) { zoetra::bytes::Writer(b).put16(off, v); }
inline void PutStr(Bytes& b, const std::string& s) { zoetra::bytes::Writer(b).str(s); }

// ---- menus --------------------------------------------------------------------
struct MenuItem {
    unsigned style;
    unsigned attr;
    unsigned id;
    std::string text;
    std::vector<MenuItem> sub;
};

inline Bytes Menu(const std::vector<MenuItem>& items) {
    Bytes b;
    Put16(b, 0);  // length, set below
    Put16(b, 0);
    Put16(b, 437);
    Put16(b, 4);
    Put16(b, static_cast<unsigned>(items.size()));
    for (const MenuItem& it : items) {
        Put16(b, it.style);
        Put16(b, it.attr);
        Put16(b, it.id);
        PutStr(b, it.text);
        if (it.style & 0x0010) {
            Bytes s = Menu(it.sub);
            b.insert(b.end(), s.begin(), s.end());
        }
    }
    Set16(b, 0, static_cast<unsigned>(b.size()));
    return b;
}

// The program's menu: "~File" with About (301) and Exit (SC_CLOSE, MIS_SYSCOMMAND).
inline Bytes MainMenu() {
    return Menu({{0x0011,
                  0,
                  0,
                  "~File",
                  {{0x0001, 0, 301, "A~bout...\tCtrl+A", {}}, {0x0040, 0, 0x8004, "E~xit\tAlt+F4", {}}}}});
}

// ---- accelerator tables ---------------------------------------------------------
struct Accel {
    unsigned fs;
    unsigned key;
    unsigned cmd;
};

inline Bytes AccelTable(const std::vector<Accel>& entries) {
    Bytes b;
    Put16(b, static_cast<unsigned>(entries.size()));
    Put16(b, 437);
    for (const Accel& a : entries) {
        Put16(b, a.fs);
        Put16(b, a.key);
        Put16(b, a.cmd);
    }
    return b;
}

inline Bytes MainAccel() { return AccelTable({{0x0011, 'a', 301}}); }

// ---- dialogs --------------------------------------------------------------------
struct PresParam {
    unsigned long id;
    Bytes value;
};
inline PresParam PPFont(const std::string& s) {
    Bytes v(s.begin(), s.end());
    v.push_back(0);
    return {15, v};
}
inline PresParam PPColorIndex(unsigned long idx) {
    Bytes v;
    Put32(v, idx);
    return {2, v};
}

struct DlgItem {
    unsigned cChildren;
    unsigned classNumber;  // 0: className is used
    std::string className;
    std::string text;
    unsigned long style;
    int x, y, cx, cy;
    unsigned id;
    std::vector<PresParam> pres;  // empty with hasPres false: none
    bool hasPres = false;
    Bytes ctl;  // empty: none
};

// Lays the template out as the resources do: header, item records, then per
// item its text, control data, class name and presentation parameters.
inline Bytes Dialog(const std::vector<DlgItem>& items, unsigned focus = 0xFFFF) {
    Bytes b;
    const std::size_t offItems = 14;
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, 437);
    Put16(b, offItems);
    Put16(b, 1);
    Put16(b, focus);
    Put16(b, 0);
    b.resize(offItems + 30 * items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const DlgItem& it = items[i];
        const std::size_t rec = offItems + 30 * i;
        unsigned offClass = it.classNumber;
        unsigned cchClass = 0;
        const unsigned offText = static_cast<unsigned>(b.size());
        PutStr(b, it.text);
        unsigned offCtl = 0xFFFF;
        if (!it.ctl.empty()) {
            offCtl = static_cast<unsigned>(b.size());
            b.insert(b.end(), it.ctl.begin(), it.ctl.end());
        }
        if (it.classNumber == 0) {
            offClass = static_cast<unsigned>(b.size());
            cchClass = static_cast<unsigned>(it.className.size());
            PutStr(b, it.className);
        }
        unsigned offPres = 0xFFFF;
        if (it.hasPres) {
            offPres = static_cast<unsigned>(b.size());
            Bytes entries;
            for (const PresParam& p : it.pres) {
                Put32(entries, p.id);
                Put32(entries, static_cast<unsigned long>(p.value.size()));
                entries.insert(entries.end(), p.value.begin(), p.value.end());
            }
            Put32(b, static_cast<unsigned long>(entries.size()));
            b.insert(b.end(), entries.begin(), entries.end());
        }
        Bytes r;
        Put16(r, 0);
        Put16(r, it.cChildren);
        Put16(r, cchClass);
        Put16(r, offClass);
        Put16(r, static_cast<unsigned>(it.text.size()));
        Put16(r, offText);
        Put32(r, it.style);
        Put16(r, static_cast<unsigned>(it.x));
        Put16(r, static_cast<unsigned>(it.y));
        Put16(r, static_cast<unsigned>(it.cx));
        Put16(r, static_cast<unsigned>(it.cy));
        Put16(r, it.id);
        Put16(r, offPres);
        Put16(r, offCtl);
        std::copy(r.begin(), r.end(), b.begin() + static_cast<long>(rec));
    }
    Set16(b, 0, static_cast<unsigned>(b.size()));
    return b;
}

inline Bytes FrameFlags(unsigned long fl) {
    Bytes v;
    Put32(v, fl);
    return v;
}

// A dialog laid out as the About box: frame, title, notice, a player of the
// given class ("FLIC CLASS" in the program), three lines in "12.Helv" and OK.
inline Bytes AboutDialog(const std::string& playerClass = "FLIC CLASS") {
    const std::vector<PresParam> helv = {PPFont("12.Helv")};
    // clang-format off
    std::vector<DlgItem> items = {
        {7, 1, "", "", 0x80000000ul, 104, 41, 217, 142, 301, {}, false, FrameFlags(0x100)},
        {0, 5, "", "Animation Player - 1.00", 0x80000101ul, 3, 132, 211, 9, 0,
         {PPFont("14.Tms Rmn"), PPColorIndex(12)}, true, {}},
        {0, 5, "", "Made by the ZOETRA makers", 0x80000101ul, 3, 122, 211, 8, 0, {}, false, {}},
        {0, 0, playerClass, "#302", 0x80000000ul, 3, 55, 211, 64, 0, {}, false, {}},
        {0, 5, "", "1 Frame Street", 0x80000101ul, 3, 43, 211, 10, 0, helv, true, {}},
        {0, 5, "", "Loop Town", 0x80000101ul, 3, 32, 211, 10, 0, helv, true, {}},
        {0, 5, "", "Tel 555 0100  Fax 555 0101", 0x80000101ul, 3, 21, 211, 10, 0, helv, true, {}},
        {0, 3, "", "OK", 0x80020400ul, 90, 4, 38, 12, 1, {}, false, {}},
    };
    // clang-format on
    return Dialog(items);
}

}  // namespace zoetra::test::templates

namespace zoetra::test::templates {

// A pointer resource with one colour icon per size (4 bits per pixel): the
// colour image is colour index (x + y) % 16, the AND mask is set (and the
// XOR mask clear) on the left column, so that column is transparent.
inline Bytes Icon(const std::vector<int>& sizes) {
    Bytes b;
    std::vector<std::size_t> maskOff, colorOff, arrayOff;
    auto fileHeader = [&](int cx, int cy, int bits, std::vector<std::size_t>* offs) {
        Put16(b, 'C' | ('I' << 8));
        Put32(b, 26);
        Put16(b, static_cast<unsigned>(cx / 2));
        Put16(b, static_cast<unsigned>(cy / 4));
        offs->push_back(b.size());
        Put32(b, 0);  // pixel data, set below
        Put32(b, 12);
        Put16(b, static_cast<unsigned>(cx));
        Put16(b, static_cast<unsigned>(cy));
        Put16(b, 1);
        Put16(b, static_cast<unsigned>(bits));
        const int colors = 1 << bits;
        for (int i = 0; i < colors; ++i) {
            b.push_back(static_cast<std::uint8_t>(i * 16));            // blue
            b.push_back(static_cast<std::uint8_t>(255 - i * 16));      // green
            b.push_back(static_cast<std::uint8_t>(i == 0 ? 0 : 200));  // red
        }
    };
    for (std::size_t n = 0; n < sizes.size(); ++n) {
        arrayOff.push_back(b.size());
        Put16(b, 'B' | ('A' << 8));
        Put32(b, 40);
        Put32(b, 0);  // next, set below
        Put16(b, 0);
        Put16(b, 0);
        fileHeader(sizes[n], sizes[n] * 2, 1, &maskOff);
        fileHeader(sizes[n], sizes[n], 4, &colorOff);
    }
    for (std::size_t n = 0; n + 1 < sizes.size(); ++n) {
        const std::size_t at = arrayOff[n] + 6;
        const std::size_t v = arrayOff[n + 1];
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    auto setOff = [&](std::size_t at, std::size_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    for (std::size_t n = 0; n < sizes.size(); ++n) {
        const int s = sizes[n];
        const std::size_t maskRow = ((s + 31) / 32) * 4, colorRow = ((s * 4 + 31) / 32) * 4;
        setOff(maskOff[n], b.size());
        for (int y = 0; y < 2 * s; ++y) {  // XOR rows (lower half), then AND rows
            Bytes row(maskRow, 0);
            if (y >= s) row[0] = 0x80;  // AND set on column 0
            b.insert(b.end(), row.begin(), row.end());
        }
        setOff(colorOff[n], b.size());
        for (int y = 0; y < s; ++y) {
            Bytes row(colorRow, 0);
            for (int x = 0; x < s; ++x) {
                const int idx = (x + y) % 16;
                row[x / 2] |= static_cast<std::uint8_t>((x & 1) ? idx : idx << 4);
            }
            b.insert(b.end(), row.begin(), row.end());
        }
    }
    return b;
}

}  // namespace zoetra::test::templates
