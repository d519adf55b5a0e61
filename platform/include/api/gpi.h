// Graphics: memory device contexts, presentation spaces and bitmaps that take
// bottom-up 8-bit scan lines through a colour table.
#pragma once

#include "api/types.h"

typedef LHANDLE HMF;

// Device contexts.
constexpr LONG OD_QUEUED = 2;
constexpr LONG OD_DIRECT = 5;
constexpr LONG OD_INFO = 6;
constexpr LONG OD_METAFILE = 7;
constexpr LONG OD_MEMORY = 8;
constexpr LONG DEV_ERROR = 0;
constexpr LONG DEV_OK = 1;
HDC DevOpenDC(HAB hab, LONG lType, PCSZ pszToken, LONG lCount, PVOID pdopData, HDC hdcComp);
HMF DevCloseDC(HDC hdc);

// Presentation spaces.
constexpr ULONG PU_ARBITRARY = 0x0004;
constexpr ULONG PU_PELS = 0x0008;
constexpr ULONG GPIT_NORMAL = 0x0000;
constexpr ULONG GPIT_MICRO = 0x1000;
constexpr ULONG GPIA_NOASSOC = 0x0000;
constexpr ULONG GPIA_ASSOC = 0x4000;
HPS GpiCreatePS(HAB hab, HDC hdc, PSIZEL psizlSize, ULONG flOptions);
BOOL GpiDestroyPS(HPS hps);

// Bitmaps.
struct RGB {
    BYTE bBlue;
    BYTE bGreen;
    BYTE bRed;
};
static_assert(sizeof(RGB) == 3);

struct BITMAPINFOHEADER {
    ULONG cbFix;
    USHORT cx;
    USHORT cy;
    USHORT cPlanes;
    USHORT cBitCount;
};
typedef BITMAPINFOHEADER* PBITMAPINFOHEADER;
static_assert(sizeof(BITMAPINFOHEADER) == 12);

// The fixed part followed by the colour entries; a colour table is a block of
// 12 + 3 x colours bytes laid out like this.
struct BITMAPINFO {
    ULONG cbFix;
    USHORT cx;
    USHORT cy;
    USHORT cPlanes;
    USHORT cBitCount;
    RGB argbColor[1];
};
typedef BITMAPINFO* PBITMAPINFO;

constexpr ULONG CBM_INIT = 0x0004;
#define HBM_ERROR ((HBITMAP)-1)
constexpr LONG GPI_ERROR = 0;
constexpr LONG GPI_OK = 1;
constexpr LONG GPI_ALTERROR = -1;

HBITMAP GpiCreateBitmap(HPS hps, PBITMAPINFOHEADER pbmih, ULONG flOptions, PBYTE pbInitData, PBITMAPINFO pbmiInfoTable);
HBITMAP GpiSetBitmap(HPS hps, HBITMAP hbm);
LONG GpiSetBitmapBits(HPS hps, LONG lScanStart, LONG lScans, PBYTE pbBuffer, PBITMAPINFO pbmiInfoTable);
BOOL GpiDeleteBitmap(HBITMAP hbm);
