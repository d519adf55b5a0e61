// What the controls keep in and set on the core's windows (window_access.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/api.h"

namespace zoetra::pm {

// Record kept in Window::ext, checked by tag; null when hwnd has none.
void* ExtOf(HWND hwnd, std::uint32_t tag);
// Stores a record in Window::ext (freed by freeFn after the window is gone).
bool SetExt(HWND hwnd, std::uint32_t tag, void* p, void (*freeFn)(void*));
// Replaces the window procedure (dialogs run their dialog procedure on the
// frame).
void SetWindowProc(HWND hwnd, PFNWP pfn);

// Whether hwnd's class is the predefined one (WC_FRAME, ...).
bool IsClass(HWND hwnd, PCSZ pszClass);
// The window's class style.
ULONG ClassStyleOf(HWND hwnd);
// The child of the desktop that holds hwnd (hwnd itself for one), or
// NULLHANDLE (the desktop, object windows and their children).
HWND TopLevelWindowOf(HWND hwnd);
// The window's text (WinQueryWindowText), whole.
std::string WindowText(HWND hwnd);
// Native window state of a top-level window.
void SetNativeDecor(HWND hwnd, std::uint32_t decor);
void SetNativeTitle(HWND hwnd, const std::string& cp437);
void SetNativeIcon(HWND hwnd, const std::vector<std::uint32_t>& argb, int cx, int cy);
void RaiseNative(HWND hwnd);
// Where a press of button 1 moves the top-level window (in its coordinates).
void SetNativeMoveHandle(HWND hwnd, const RECTL& rcl);
void MinimizeNative(HWND hwnd);

}  // namespace zoetra::pm
