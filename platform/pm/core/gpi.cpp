// Off-screen graphics: memory device contexts, presentation spaces on them,
// and bitmaps of 32-bit pixels that take scan lines through a colour table.
#include <cstring>

#include "core/geometry.h"
#include "core/pixels.h"
#include "core/state.h"

using namespace zoetra::pm;
namespace drv = zoetra::drv;

namespace {

// Bytes of one source scan line. Rows follow each other without padding, so
// a bottom-up buffer of width-byte rows goes up as it is.
std::size_t RowBytes(std::uint32_t cx, USHORT bitCount) { return (static_cast<std::size_t>(cx) * bitCount + 7) / 8; }

bool SupportedDepth(USHORT bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24; }

// Takes `rows` source scan lines, the first being bitmap scan line `first`
// (0 = bottom), into the bitmap. Bitmap lock held.
void Upload(Bitmap& bm, LONG first, LONG rows, const BYTE* src, const BITMAPINFO* info) {
    const USHORT bits = info->cBitCount;
    const std::uint32_t srcCx = info->cx ? info->cx : static_cast<std::uint32_t>(bm.pixels.cx());
    const std::size_t stride = RowBytes(srcCx, bits);
    const std::int32_t cx = std::min<std::int32_t>(bm.pixels.cx(), static_cast<std::int32_t>(srcCx));
    std::uint32_t lut[256] = {};
    if (bits <= 8) {
        // The colour entries follow the 12-byte fixed part, 3 bytes each:
        // blue, green, red.
        const BYTE* table = reinterpret_cast<const BYTE*>(info) + sizeof(BITMAPINFOHEADER);
        const int n = 1 << bits;
        for (int i = 0; i < n; ++i) {
            const BYTE* e = table + 3 * i;
            lut[i] = (static_cast<std::uint32_t>(e[2]) << 16) | (static_cast<std::uint32_t>(e[1]) << 8) | e[0];
        }
    }
    // Whole 8-bit rows are kept as they are, to be mapped by the copy that
    // takes them out; anything else is mapped here.
    const std::int32_t top = StoreRow(bm.pixels.cy(), first + rows - 1);
    if (bits == 8 && srcCx >= static_cast<std::uint32_t>(bm.pixels.cx()) &&
        bm.indexed.keep(bm.pixels, top, rows, src, stride, lut))
        return;
    bm.indexed.drop(top, rows);
    for (LONG k = 0; k < rows; ++k) {
        const BYTE* s = src + static_cast<std::size_t>(k) * stride;
        std::uint32_t* d = bm.pixels.row(StoreRow(bm.pixels.cy(), first + k));
        switch (bits) {
        case 8: MapRow8(d, s, cx, lut); break;
        case 4:
            for (std::int32_t x = 0; x < cx; ++x) d[x] = lut[(s[x / 2] >> ((x & 1) ? 0 : 4)) & 0x0F];
            break;
        case 1:
            for (std::int32_t x = 0; x < cx; ++x) d[x] = lut[(s[x / 8] >> (7 - (x & 7))) & 1];
            break;
        case 24:
            for (std::int32_t x = 0; x < cx; ++x)
                d[x] = (static_cast<std::uint32_t>(s[3 * x + 2]) << 16) |
                       (static_cast<std::uint32_t>(s[3 * x + 1]) << 8) | s[3 * x];
            break;
        default: return;
        }
    }
}

PresSpace* FindPS(HPS hps) { return static_cast<PresSpace*>(TheCore().table.find(hps, Kind::PresSpace)); }

}  // namespace

// ---- device contexts ----------------------------------------------------------------------

HDC DevOpenDC(HAB hab, LONG lType, PCSZ /*pszToken*/, LONG /*lCount*/, PVOID /*pdopData*/, HDC /*hdcComp*/) {
    Core& c = TheCore();
    std::lock_guard<std::mutex> g(c.lock);
    if (!FindAnchor(hab) || lType != OD_MEMORY) return NULLHANDLE;  // memory contexts only
    auto dc = std::make_shared<DevCtx>();
    dc->hab = hab;
    return c.table.add(dc);
}

HMF DevCloseDC(HDC hdc) {
    Core& c = TheCore();
    std::shared_ptr<Object> gone;
    std::lock_guard<std::mutex> g(c.lock);
    auto* dc = static_cast<DevCtx*>(c.table.find(hdc, Kind::DevCtx));
    if (!dc) return DEV_ERROR;
    if (PresSpace* p = FindPS(dc->ps)) p->hdc = NULLHANDLE;  // the space stays, no longer associated
    gone = c.table.remove(hdc);
    return DEV_OK;
}

// ---- presentation spaces -------------------------------------------------------------------

HPS GpiCreatePS(HAB hab, HDC hdc, PSIZEL psizlSize, ULONG flOptions) {
    // Every unit is a pel here; the page size is kept but does not scale.
    Core& c = TheCore();
    std::lock_guard<std::mutex> g(c.lock);
    if (!FindAnchor(hab)) return NULLHANDLE;
    DevCtx* dc = nullptr;
    if (flOptions & GPIA_ASSOC) {
        dc = static_cast<DevCtx*>(c.table.find(hdc, Kind::DevCtx));
        if (!dc || FindPS(dc->ps)) return NULLHANDLE;  // one space per context
    }
    auto p = std::make_shared<PresSpace>();
    p->type = PresSpace::MemoryPS;
    p->hab = hab;
    p->hdc = dc ? dc->handle : NULLHANDLE;
    if (psizlSize) p->size = *psizlSize;
    const HPS hps = c.table.add(p);
    if (hps && dc) dc->ps = hps;
    return hps;
}

BOOL GpiDestroyPS(HPS hps) {
    Core& c = TheCore();
    std::shared_ptr<Object> gone;
    ExtFrees frees;
    {
        std::lock_guard<std::mutex> g(c.lock);
        PresSpace* p = FindPS(hps);
        if (!p || p->type != PresSpace::MemoryPS) return FALSE;  // window spaces go with WinReleasePS
        if (p->bitmap) p->bitmap->selectedIn = NULLHANDLE;
        p->bitmap.reset();
        if (auto* dc = static_cast<DevCtx*>(c.table.find(p->hdc, Kind::DevCtx))) dc->ps = NULLHANDLE;
        if (p->ext && p->extFree) frees.emplace_back(p->extFree, p->ext);
        p->ext = nullptr;
        gone = c.table.remove(hps);
    }
    for (auto& f : frees) f.first(f.second);
    return TRUE;
}

// ---- bitmaps -------------------------------------------------------------------------------

HBITMAP GpiCreateBitmap(HPS hps, PBITMAPINFOHEADER pbmih, ULONG flOptions, PBYTE pbInitData,
                        PBITMAPINFO pbmiInfoTable) {
    Core& c = TheCore();
    std::lock_guard<std::mutex> g(c.lock);
    if (!FindPS(hps) || !pbmih) return GPI_ERROR;
    if (pbmih->cbFix != sizeof(BITMAPINFOHEADER) || pbmih->cPlanes != 1 || !SupportedDepth(pbmih->cBitCount))
        return GPI_ERROR;
    const bool init = (flOptions & CBM_INIT) != 0;
    if (init && (!pbInitData || !pbmiInfoTable || pbmiInfoTable->cbFix != sizeof(BITMAPINFOHEADER) ||
                 !SupportedDepth(pbmiInfoTable->cBitCount)))
        return GPI_ERROR;
    auto bm = std::make_shared<Bitmap>();
    if (!bm->pixels.allocate(pbmih->cx, pbmih->cy)) return GPI_ERROR;
    bm->bitCount = pbmih->cBitCount;
    if (init) Upload(*bm, 0, bm->pixels.cy(), pbInitData, pbmiInfoTable);  // not shared yet: no lock needed
    return c.table.add(bm);
}

HBITMAP GpiSetBitmap(HPS hps, HBITMAP hbm) {
    Core& c = TheCore();
    std::lock_guard<std::mutex> g(c.lock);
    PresSpace* p = FindPS(hps);
    if (!p || p->type != PresSpace::MemoryPS) return HBM_ERROR;
    std::shared_ptr<Bitmap> bm;
    if (hbm != NULLHANDLE) {
        bm = std::static_pointer_cast<Bitmap>(c.table.findShared(hbm, Kind::Bitmap));
        if (!bm) return HBM_ERROR;
        if (bm->selectedIn != NULLHANDLE && bm->selectedIn != hps && FindPS(bm->selectedIn))
            return HBM_ERROR;  // a bitmap is selected into one space at a time
    }
    const HBITMAP old = p->bitmap ? p->bitmap->handle : NULLHANDLE;
    if (p->bitmap) p->bitmap->selectedIn = NULLHANDLE;
    p->bitmap = bm;
    if (bm) bm->selectedIn = hps;
    return old;
}

LONG GpiSetBitmapBits(HPS hps, LONG lScanStart, LONG lScans, PBYTE pbBuffer, PBITMAPINFO pbmiInfoTable) {
    std::shared_ptr<Bitmap> bm;
    {
        std::lock_guard<std::mutex> g(TheCore().lock);
        PresSpace* p = FindPS(hps);
        if (!p || p->type != PresSpace::MemoryPS || !p->bitmap) return GPI_ALTERROR;
        bm = p->bitmap;
    }
    if (!pbBuffer || !pbmiInfoTable || pbmiInfoTable->cbFix != sizeof(BITMAPINFOHEADER) ||
        !SupportedDepth(pbmiInfoTable->cBitCount) || lScanStart < 0 || lScans < 0)
        return GPI_ALTERROR;
    // Only the bitmap's lock: a copy out of the same bitmap waits, nothing else does.
    std::lock_guard<std::mutex> bg(bm->lock);
    const LONG cy = bm->pixels.cy();
    if (lScanStart >= cy) return 0;
    const LONG rows = std::min(lScans, cy - lScanStart);
    Upload(*bm, lScanStart, rows, pbBuffer, pbmiInfoTable);
    return rows;
}

BOOL GpiDeleteBitmap(HBITMAP hbm) {
    Core& c = TheCore();
    std::shared_ptr<Object> gone;
    std::lock_guard<std::mutex> g(c.lock);
    auto* bm = static_cast<Bitmap*>(c.table.find(hbm, Kind::Bitmap));
    if (!bm) return FALSE;
    if (bm->selectedIn != NULLHANDLE && FindPS(bm->selectedIn)) return FALSE;  // still selected
    gone = c.table.remove(hbm);
    return TRUE;
}
