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
