// zoetra_iconpng: writes one picture of the program's icon as a PNG file.
//
//   zoetra_iconpng FILE SIZE OUT.png
//
// FILE is a program that carries the resource module (its ".zoetra.res"
// section) or the module itself. The icon is the pointer resource 300, a
// bitmap array of colour icons; SIZE picks the one that is SIZE pixels wide.
// Its AND/XOR masks become the PNG's alpha: transparent where the mask leaves
// the desktop showing, opaque elsewhere.
//
// Exit status 0 on success; 1 with one line on standard error when the file
// cannot be read, holds no such icon or the PNG cannot be written; 2 for a
// wrong command line.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "api/exemodule.h"
#include "api/kernel.h"
#include "templates/templates.h"

namespace {

constexpr USHORT kIconId = 300;  // IDR_MAIN
constexpr ULONG kMaxIconBytes = 1u << 20;

int Fail(const char* pszName, const char* pszReason) {
    std::fprintf(stderr, "zoetra_iconpng: %s: %s\n", pszName, pszReason);
    return 1;
}

// The bytes of the icon resource, read from the module of the open file.
bool ReadIconResource(HFILE hf, std::vector<BYTE>* pOut, const char** ppszReason) {
    EXEMODULE mod;
    EXERESOURCE res;
    if (!ExeFindModule(hf, &mod)) {
        *ppszReason = "no resource module in the file";
        return false;
    }
    if (!ExeFindResource(hf, &mod, RT_POINTER, kIconId, &res)) {
        *ppszReason = "no icon resource 300 in the module";
        return false;
    }
    // The segment length may run past the module's end; only what lies in
    // the module belongs to the resource.
    const ULONG ulEnd = mod.ulBase + mod.cb;
    ULONG cb = res.cb;
    if (cb > ulEnd - res.ulPos) cb = ulEnd - res.ulPos;
    if (cb > kMaxIconBytes) cb = kMaxIconBytes;
    pOut->assign(cb, 0);
    ULONG ulNew = 0;
    if (DosChgFilePtr(hf, static_cast<LONG>(res.ulPos), FILE_BEGIN, &ulNew) != NO_ERROR || ulNew != res.ulPos) {
        *ppszReason = "cannot read the icon resource";
        return false;
    }
    ULONG off = 0;
    while (off < cb) {
        const ULONG cbLeft = cb - off;
        const USHORT cbPart = cbLeft > 0xFFFFu ? static_cast<USHORT>(0xFFFFu) : static_cast<USHORT>(cbLeft);
        USHORT cbRead = 0;
        if (DosRead(hf, pOut->data() + off, cbPart, &cbRead) != NO_ERROR || cbRead != cbPart) {
            *ppszReason = "cannot read the icon resource";
            return false;
        }
        off += cbPart;
    }
    return true;
}

bool WritePng(const char* pszOut, const zoetra::pm::IconImage& icon) {
    std::vector<png_byte> rgba(static_cast<std::size_t>(icon.cx) * icon.cy * 4);
    for (std::size_t i = 0; i < icon.argb.size(); ++i) {
        const std::uint32_t px = icon.argb[i];
        rgba[4 * i + 0] = static_cast<png_byte>(px >> 16);
        rgba[4 * i + 1] = static_cast<png_byte>(px >> 8);
        rgba[4 * i + 2] = static_cast<png_byte>(px);
        rgba[4 * i + 3] = static_cast<png_byte>(px >> 24);
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(icon.cx);
    image.height = static_cast<png_uint_32>(icon.cy);
    image.format = PNG_FORMAT_RGBA;
    const int ok = png_image_write_to_file(&image, pszOut, 0, rgba.data(), 0, nullptr);
    png_image_free(&image);
    return ok != 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: zoetra_iconpng FILE SIZE OUT.png\n");
        return 2;
    }
    char* pszEnd = nullptr;
    const long lSize = std::strtol(argv[2], &pszEnd, 10);
    if (pszEnd == argv[2] || *pszEnd != '\0' || lSize < 1 || lSize > 256) {
        std::fprintf(stderr, "zoetra_iconpng: SIZE must be a width from 1 to 256\n");
        return 2;
    }

    HFILE hf = 0;
    USHORT usAction = 0;
    if (DosOpen(argv[1], &hf, &usAction, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW,
                OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, 0) != NO_ERROR)
        return Fail(argv[1], "cannot open");
    std::vector<BYTE> bytes;
    const char* pszReason = "";
    const bool fRead = ReadIconResource(hf, &bytes, &pszReason);
    DosClose(hf);
    if (!fRead) return Fail(argv[1], pszReason);

    zoetra::pm::IconImage icon;
    if (!zoetra::pm::ParseIconResource(bytes.data(), bytes.size(), &icon, static_cast<int>(lSize)))
        return Fail(argv[1], "the icon resource holds no picture of that width, or is damaged");
    if (!WritePng(argv[3], icon)) return Fail(argv[3], "cannot write the PNG file");
    return 0;
}
