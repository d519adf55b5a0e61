// zoetra_rescomp: the resource compiler of the build.
//
// A resource script is a list of resources written as plain C++ tables
// (resources/zoetra_resources.cpp): menus, accelerator tables and dialogs as
// declarative records, the icon as a text picture and any other resource as a
// file named by the command line. The compiler turns each into the platform's
// binary layout and binds them into one resource module in the 16-bit
// executable layout, which the build then embeds into the programs.
//
// A build tool, not program code: it uses the standard library freely and
// reports failures as messages.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "api/types.h"

namespace zoetra::rescomp {

using Bytes = std::vector<std::uint8_t>;

constexpr USHORT kCodePage = 437;

// ---- segment flags --------------------------------------------------------
constexpr USHORT SEG_DATA = 0x0001;
constexpr USHORT SEG_MOVEABLE = 0x0010;
constexpr USHORT SEG_SHARED = 0x0020;
constexpr USHORT SEG_PRELOAD = 0x0040;
constexpr USHORT SEG_READONLY = 0x0080;
constexpr USHORT SEG_DPL3 = 0x0C00;  // privilege level 3
constexpr USHORT SEG_DISCARDABLE = 0x1000;

// ---- menus ----------------------------------------------------------------
// Every item carries its text (empty for one that shows none); an item with
// MIS_SUBMENU is followed by its submenu's template.
struct MenuItem {
    USHORT afStyle = 0;
    USHORT afAttribute = 0;
    USHORT id = 0;
    std::string text;
    std::vector<MenuItem> submenu;
};
struct Menu {
    std::vector<MenuItem> items;
};

// ---- accelerator tables ---------------------------------------------------
struct Accel {
    USHORT fs = 0;  // AF_*
    USHORT key = 0;
    USHORT cmd = 0;
};
struct AccelTable {
    std::vector<Accel> entries;
};

// ---- dialogs --------------------------------------------------------------
struct PresParam {
    ULONG id = 0;  // PP_*
    Bytes value;
};
// PP_FONTNAMESIZE with the name and its zero byte.
PresParam Font(const std::string& nameSize);
// PP_FOREGROUNDCOLORINDEX with a 4-byte colour index.
PresParam ForegroundColorIndex(LONG lColor);
// Frame creation flags as a frame's control data (4 bytes).
Bytes FrameFlags(ULONG fcf);

// A window of the dialog: a predefined class (WC_FRAME, WC_STATIC, WC_BUTTON:
// a "name" whose high word is 0xFFFF) or a class name; positions and sizes in
// dialog units, y upwards.
struct DialogItem {
    PCSZ pszClass = nullptr;
    std::string text;
    ULONG flStyle = 0;
    SHORT x = 0, y = 0, cx = 0, cy = 0;
    USHORT id = 0;
    std::vector<PresParam> presParams;
    Bytes ctlData;
    std::vector<DialogItem> children;
};
struct Dialog {
    USHORT iFocus = 0xFFFF;  // item that takes the focus; 0xFFFF: none named
    DialogItem frame;
};

// ---- icons ----------------------------------------------------------------
// One picture of a colour icon: palette indices 0 to 15, or kClear where the
// desktop shows through; the top line first.
constexpr int kClear = -1;
struct IconPicture {
    int cx = 0, cy = 0;
    std::vector<int> pixels;  // cx * cy
};
// Reads the text form of the icon (resources/icon.txt): a legend of "colour"
// lines and "picture <cx> <cy>" blocks ending with "end". False with a message
// naming the line when the text is malformed.
bool ParseIconText(const std::string& text, std::vector<IconPicture>* pPictures, std::string* pError);

// An icon resource names the input that holds its text form.
struct IconFile {
    std::string input;
};
// Any other resource: the bytes of an input, stored unchanged.
struct DataFile {
    std::string input;
};

// ---- the script ------------------------------------------------------------
using Content = std::variant<Menu, AccelTable, Dialog, IconFile, DataFile>;
struct Resource {
    USHORT type = 0;
    USHORT id = 0;
    USHORT fsSegment = 0;  // SEG_*
    Content content;
};
struct Script {
    std::string moduleName;           // resident name of the module
    std::string description;          // its non-resident name
    std::vector<Resource> resources;  // in the order of the resource table
};

// ---- compiling ---------------------------------------------------------------
Bytes CompileMenu(const Menu& menu);
Bytes CompileAccelTable(const AccelTable& table);
Bytes CompileDialog(const Dialog& dialog);
// Bitmap array of colour icons, one per picture in the order given: the first
// for any display, the following ones for 640 x 480. False with a message when
// a picture cannot be stored.
bool CompileIcon(const std::vector<IconPicture>& pictures, Bytes* pOut, std::string* pError);

struct ModuleEntry {
    USHORT type = 0;
    USHORT id = 0;
    USHORT fsSegment = 0;
    Bytes data;
};
constexpr unsigned kModuleShift = 4;  // segments aligned on 16 bytes
// The resource module: old header, new header, segment table, resource table,
// resident-name table and the other (empty) tables, then one segment per
// entry. False with a message when a segment does not fit the layout.
bool WriteModule(const std::string& moduleName, const std::string& description, const std::vector<ModuleEntry>& entries,
                 Bytes* pOut, std::string* pError);

// Compiles every resource of the script, taking file inputs from inputs
// (input name -> bytes), and writes the module.
bool CompileScript(const Script& script, const std::map<std::string, Bytes>& inputs, Bytes* pModule,
                   std::string* pError);

}  // namespace zoetra::rescomp

namespace zoetra::resources {

// The program's own script (resources/zoetra_resources.cpp).
const rescomp::Script& ZoetraScript();

}  // namespace zoetra::resources
