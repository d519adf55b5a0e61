# Compiler flags shared by every target.
#
# zoetra_flags    warnings (errors with ZOETRA_WERROR) for all project code
# zoetra_program  zoetra_flags plus -fno-exceptions: the program's own code
#                 reports failures as values and never throws

add_library(zoetra_flags INTERFACE)
target_compile_options(zoetra_flags INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wformat=2 -Wimplicit-fallthrough -Wcast-qual -Wnon-virtual-dtor)
if(ZOETRA_WERROR)
  target_compile_options(zoetra_flags INTERFACE -Werror)
endif()

add_library(zoetra_program INTERFACE)
target_link_libraries(zoetra_program INTERFACE zoetra_flags)
target_compile_options(zoetra_program INTERFACE -fno-exceptions)

# zoetra_shipped(<target>): a program that is installed. Each function and
# datum of the program's code has a section of its own, and the linker drops
# what nothing calls: the seams that only the test libraries use (the
# kernel's counters, kernel_internal.h) leave the programs with the rest.
# Not under the sanitizers, whose instrumentation of globals the linker's
# sweep does not always keep whole.
if(NOT ZOETRA_SANITIZE AND NOT ZOETRA_FUZZ)
  target_compile_options(zoetra_program INTERFACE -ffunction-sections -fdata-sections)
endif()
function(zoetra_shipped target)
  if(NOT ZOETRA_SANITIZE AND NOT ZOETRA_FUZZ)
    target_link_options(${target} PRIVATE LINKER:--gc-sections)
  endif()
  if(TARGET zoetra_lsan_defaults)
    target_link_libraries(${target} PRIVATE zoetra_lsan_defaults)
  endif()
endfunction()

if(ZOETRA_SANITIZE)
  add_compile_options(-fsanitize=${ZOETRA_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${ZOETRA_SANITIZE})
endif()

if(ZOETRA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZOETRA_FUZZ needs clang (CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

# Third-party leaks that LeakSanitizer should not report (the file says why
# each is there). zoetra_add_test gives it to every test of an AddressSanitizer
# build, tools/dev exports it for what it runs, and the installed programs of
# such a build carry it as their default suppressions, so that a run by hand
# needs no option either.
set(ZOETRA_LSAN_SUPPRESSIONS ${CMAKE_SOURCE_DIR}/tools/sanitizers/lsan.supp)
set(ZOETRA_TEST_ENVIRONMENT "")
if(ZOETRA_SANITIZE MATCHES "address" OR ZOETRA_FUZZ)
  set(ZOETRA_TEST_ENVIRONMENT "LSAN_OPTIONS=suppressions=${ZOETRA_LSAN_SUPPRESSIONS}:print_suppressions=0")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZOETRA_LSAN_SUPPRESSIONS})
  file(STRINGS ${ZOETRA_LSAN_SUPPRESSIONS} _lsan_lines REGEX "^[a-z_]+:")
  set(_lsan_text "")
  foreach(_line ${_lsan_lines})
    string(APPEND _lsan_text "${_line}\\n")
  endforeach()
  # Written anew only when it changes (configure_file), so that a configure
  # does not rebuild the programs.
  file(WRITE ${CMAKE_BINARY_DIR}/lsan_default_suppressions.cpp.new
    "// Made by the build from tools/sanitizers/lsan.supp: LeakSanitizer asks the\n"
    "// program for these before it reports.\n"
    "extern \"C\" const char* __lsan_default_suppressions();\n"
    "extern \"C\" const char* __lsan_default_suppressions() { return \"${_lsan_text}\"; }\n")
  configure_file(${CMAKE_BINARY_DIR}/lsan_default_suppressions.cpp.new
                 ${CMAKE_BINARY_DIR}/lsan_default_suppressions.cpp COPYONLY)
  add_library(zoetra_lsan_defaults OBJECT ${CMAKE_BINARY_DIR}/lsan_default_suppressions.cpp)
endif()
