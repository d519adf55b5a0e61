// Parsers of the binary menu, accelerator-table and dialog templates of the
// resource module into plain structures.
//
// The templates come from outside the program (the executable's resource
// module), so every reader here checks every offset and length against the
// block it was given: a malformed template gives false and leaves the output
// structure empty, never a read outside the block. Every multi-byte value is
// little-endian. Texts are kept as the template's single-byte strings (code
// page 437), without their terminating zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "api/types.h"

namespace zoetra::pm {

// ---- menus ------------------------------------------------------------------
// Layout: a 10-byte header (template length, 0, code page, 4, number of items)
// followed by the items; an item is style, attributes and id (2 bytes each)
// and its zero-terminated text, and an item with MIS_SUBMENU is followed
// directly by its submenu's own template.
struct MenuItemTemplate {
    USHORT afStyle = 0;
    USHORT afAttribute = 0;
    USHORT id = 0;
    std::string text;
    std::vector<MenuItemTemplate> submenu;  // items of the submenu (MIS_SUBMENU)
};

struct MenuTemplate {
    USHORT codepage = 0;
    std::vector<MenuItemTemplate> items;
};

// Submenus nest at most this deep (the menu bar is level 1).
constexpr int kMaxMenuDepth = 8;

bool ParseMenuTemplate(const void* pData, std::size_t cb, MenuTemplate* pOut);

// ---- accelerator tables -----------------------------------------------------
// Layout: number of entries, code page, then per entry flags (AF_*), key and
// command, 2 bytes each.
struct AccelEntry {
    USHORT fs = 0;
    USHORT key = 0;
    USHORT cmd = 0;
};

struct AccelTable {
    USHORT codepage = 0;
    std::vector<AccelEntry> entries;
};

bool ParseAccelTable(const void* pData, std::size_t cb, AccelTable* pOut);

// ---- dialogs ------------------------------------------------------------------
// Layout: a 14-byte header (length, type, code page, offset of the item array,
// status, index of the focus item or 0xFFFF, 0), 30-byte item records in tree
// order (an item is followed by its children), and a variable area with the
// strings, control data and presentation-parameter blocks that the records
// point at. Positions are dialog units, y upwards.
struct PresParamTemplate {
    ULONG id = 0;
    std::vector<BYTE> value;
};

struct DialogItemTemplate {
    USHORT fsItemStatus = 0;
    int parent = -1;  // index of the parent item, -1 for the dialog itself
    USHORT cChildren = 0;
    USHORT classNumber = 0;  // predefined class (1 frame, 3 button, 5 static, ...), or 0
    std::string className;   // the class name when classNumber is 0
    std::string text;
    ULONG flStyle = 0;
    SHORT x = 0;
    SHORT y = 0;
    SHORT cx = 0;
    SHORT cy = 0;
    USHORT id = 0;
    bool hasPresParams = false;
    std::vector<PresParamTemplate> presParams;
    // Control data: the bytes from its offset to the end of the template (the
    // template does not say how long it is; each class reads what it needs).
    bool hasCtlData = false;
    std::vector<BYTE> ctlData;
};

struct DialogTemplate {
    USHORT type = 0;
    USHORT codepage = 0;
    USHORT fsTemplateStatus = 0;
    int focusItem = -1;                     // index into items, -1 when none is named
    std::vector<DialogItemTemplate> items;  // items[0] is the dialog frame
};

// Items nest at most this deep (the dialog frame is level 1).
constexpr int kMaxDialogDepth = 16;

bool ParseDialogTemplate(const void* pData, std::size_t cb, DialogTemplate* pOut);

// Builds the platform's presentation-parameter block (a 4-byte length of the
// entries, then per entry a 4-byte id, a 4-byte value length and the value)
// from parsed entries, for passing to WinCreateWindow.
std::vector<BYTE> BuildPresParamBlock(const std::vector<PresParamTemplate>& params);

// Reads a presentation-parameter block of at most cbMax bytes (a block that
// a caller handed in, e.g. the pPresParams of WinCreateWindow). False when
// the block does not fit in cbMax or its entries do not fit in the block.
bool ParsePresParamBlock(const void* pBlock, std::size_t cbMax, std::vector<PresParamTemplate>* pOut);

// ---- icons -------------------------------------------------------------------------
// A pointer resource: a chain of bitmap-array headers ("BA", 14 bytes: type,
// header size, offset of the next header or 0, display width and height),
// each followed by one colour icon ("CI"): the file header of the mask bitmap
// (1 bit per pixel, twice the icon's height: the XOR mask in the lower half
// of the picture, the AND mask in the upper half, so the XOR rows are stored
// first) with its
// colour table, then the file header of the colour image (1, 4 or 8 bits per
// pixel) with its colour table. A file header is type, size, hotspot x and y,
// the offset of the pixel data and a 12-byte info header (size, width,
// height, planes, bits per pixel); rows are stored bottom row first, each
// padded to 4 bytes.
struct IconImage {
    int cx = 0;
    int cy = 0;
    std::vector<std::uint32_t> argb;  // top-down, alpha in the high byte
};

// The largest colour icon of the resource, or with cxWanted > 0 the one that
// is cxWanted pixels wide (false when there is none). Where the AND mask is
// set and the XOR mask clear the pixel is transparent; where both are set
// (the screen inverted) it is shown black.
bool ParseIconResource(const void* pData, std::size_t cb, IconImage* pOut, int cxWanted = 0);

}  // namespace zoetra::pm
