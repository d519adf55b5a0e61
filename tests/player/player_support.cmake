# Test support of the player and control tests (also used by the player's
# benchmarks):
#   zoetra_player_spy          the platform-call recorder of player_spy.h.
#                              Linking it routes the program libraries' calls
#                              of the recorded functions through it (the
#                              linker's --wrap, with the functions' mangled
#                              names).
#   zoetra_player_testsupport  player_support.h: headless session, temporary
#                              files, reference decoding, window pictures.
include_guard(GLOBAL)
add_library(zoetra_player_spy STATIC ${CMAKE_CURRENT_LIST_DIR}/player_spy.cpp)
target_include_directories(zoetra_player_spy PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(zoetra_player_spy PUBLIC zoetra_api zoetra_kernel zoetra_pm PRIVATE zoetra_flags)
target_link_options(zoetra_player_spy INTERFACE
  "LINKER:--wrap=_Z13WinDrawBitmapjjP5RECTLP6POINTLiit"
  "LINKER:--wrap=_Z11WinFillRectjP5RECTLi"
  "LINKER:--wrap=_Z16GpiSetBitmapBitsjiiPhP10BITMAPINFO"
  "LINKER:--wrap=_Z10DosSemWaitPvi"
  "LINKER:--wrap=_Z13DosSemRequestPvi"
  "LINKER:--wrap=_Z13DosTimerStartjPvPt"
  "LINKER:--wrap=_Z13DosMuxSemWaitPtP10MUXSEMLISTi"
  "LINKER:--wrap=_Z10DosOpenSemPPvPKc"
  "LINKER:--wrap=_Z12DosCreateSemtPPvPKc"
  "LINKER:--wrap=_Z9DosSemSetPv"
  "LINKER:--wrap=_Z11DosSemClearPv"
  "LINKER:--wrap=_Z11DosCloseSemPv"
  "LINKER:--wrap=_Z12DosTimerStopt"
  "LINKER:--wrap=_Z8DosCloset"
  "LINKER:--wrap=_Z6RtFreePv"
  "LINKER:--wrap=_Z12GpiSetBitmapjj"
  "LINKER:--wrap=_Z15GpiDeleteBitmapj"
  "LINKER:--wrap=_Z12GpiDestroyPSj"
  "LINKER:--wrap=_Z10DevCloseDCj"
  "LINKER:--wrap=_Z12WinTerminatej"
  "LINKER:--wrap=_Z12WinReleasePSj")

add_library(zoetra_player_testsupport STATIC ${CMAKE_CURRENT_LIST_DIR}/player_support.cpp)
target_include_directories(zoetra_player_testsupport PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(zoetra_player_testsupport
  PUBLIC zoetra_player zoetra_player_spy zoetra_fliwriter zoetra_kernel zoetra_pm
         zoetra_kernel_test_hooks zoetra_pm_test_support zoetra_drv_test_support
  PRIVATE zoetra_flags)
