// Basic types of the platform API: fixed-size integers, handles, rectangles and
// the message-parameter helpers. Every layer above the platform uses these names.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- integers -------------------------------------------------------------
typedef char CHAR;
typedef unsigned char UCHAR;
typedef std::uint8_t BYTE;
typedef std::int16_t SHORT;
typedef std::uint16_t USHORT;
typedef std::int32_t LONG;
typedef std::uint32_t ULONG;
typedef USHORT BOOL;  // 16-bit truth value: 1 success, 0 failure
typedef void VOID;

typedef CHAR* PCH;
typedef const CHAR* PCCH;
typedef CHAR* PSZ;
typedef const CHAR* PCSZ;
typedef BYTE* PBYTE;
typedef SHORT* PSHORT;
typedef USHORT* PUSHORT;
typedef LONG* PLONG;
typedef ULONG* PULONG;
typedef BOOL* PBOOL;
typedef void* PVOID;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// ---- kernel handles -------------------------------------------------------
typedef USHORT HFILE;  // 0 = no file
typedef HFILE* PHFILE;
typedef USHORT SEL;  // selector of a memory segment
typedef SEL* PSEL;
typedef USHORT PID;
typedef USHORT TID;

// ---- window-system handles (32-bit numbers with a generation part) --------
typedef ULONG LHANDLE;
typedef LHANDLE HAB;
typedef LHANDLE HMQ;
typedef LHANDLE HWND;
typedef LHANDLE HPS;
typedef LHANDLE HDC;
typedef LHANDLE HBITMAP;
typedef LHANDLE HMODULE;
typedef HWND* PHWND;

constexpr LHANDLE NULLHANDLE = 0;

// ---- geometry: origin at the lower left, right and top edges exclusive ----
struct RECTL {
    LONG xLeft;
    LONG yBottom;
    LONG xRight;
    LONG yTop;
};
typedef RECTL* PRECTL;

struct POINTL {
    LONG x;
    LONG y;
};
typedef POINTL* PPOINTL;

struct SIZEL {
    LONG cx;
    LONG cy;
};
typedef SIZEL* PSIZEL;

// ---- message parameters and results ---------------------------------------
// Pointer-sized, as on the original platform; numeric values travel in the low
// 32 bits with the high bits zero.
typedef void* MPARAM;
typedef void* MRESULT;

inline MPARAM MPFROMP(const void* p) { return const_cast<void*>(p); }
inline MPARAM MPFROMLONG(ULONG l) { return reinterpret_cast<MPARAM>(static_cast<std::uintptr_t>(l)); }
inline MPARAM MPFROMSHORT(USHORT s) { return MPFROMLONG(s); }
inline MPARAM MPFROM2SHORT(USHORT lo, USHORT hi) {
    return MPFROMLONG(static_cast<ULONG>(lo) | (static_cast<ULONG>(hi) << 16));
}
inline MPARAM MPFROMHWND(HWND h) { return MPFROMLONG(h); }
inline PVOID PVOIDFROMMP(MPARAM mp) { return mp; }
inline ULONG LONGFROMMP(MPARAM mp) { return static_cast<ULONG>(reinterpret_cast<std::uintptr_t>(mp)); }
inline USHORT SHORT1FROMMP(MPARAM mp) { return static_cast<USHORT>(LONGFROMMP(mp)); }
inline USHORT SHORT2FROMMP(MPARAM mp) { return static_cast<USHORT>(LONGFROMMP(mp) >> 16); }
inline HWND HWNDFROMMP(MPARAM mp) { return LONGFROMMP(mp); }

inline MRESULT MRFROMLONG(ULONG l) { return reinterpret_cast<MRESULT>(static_cast<std::uintptr_t>(l)); }
inline MRESULT MRFROMSHORT(USHORT s) { return MRFROMLONG(s); }
inline MRESULT MRFROMP(const void* p) { return const_cast<void*>(p); }
inline ULONG LONGFROMMR(MRESULT mr) { return static_cast<ULONG>(reinterpret_cast<std::uintptr_t>(mr)); }
inline USHORT SHORT1FROMMR(MRESULT mr) { return static_cast<USHORT>(LONGFROMMR(mr)); }
inline PVOID PVOIDFROMMR(MRESULT mr) { return mr; }
