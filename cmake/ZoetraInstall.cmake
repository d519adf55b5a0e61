# What `cmake --install <build> [--prefix P]` puts on the machine:
#
#   bin/zoetra, bin/flicdump                   the programs (the resources travel
#                                              inside them, and survive --strip)
#   share/applications/zoetra.desktop          the desktop entry, offered for
#                                              video/x-flic (*.fli, *.flc)
#   share/icons/hicolor/{32x32,64x64}/apps/zoetra.png
#                                              the icon, drawn from the program's
#                                              own icon resource at build time
#   share/metainfo/org.zoetra.zoetra.metainfo.xml
#                                              the AppStream description, for
#                                              software centres
#   share/man/man1/{zoetra,flicdump}.1.gz       the manual pages
#
# Installed into the live system (no DESTDIR), the desktop's caches of
# applications and icons are brought up to date where their tools exist;
# staged installs (DESTDIR, packaging) leave that to the package manager.
include(GNUInstallDirs)

foreach(_program zoetra flicdump)
  if(TARGET ${_program})
    install(TARGETS ${_program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/packaging/zoetra.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/org.zoetra.zoetra.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# gzip -n: no name or time stamp in the header, so that the same page always
# gives the same bytes (Debian's packages are built to be reproducible).
find_program(ZOETRA_GZIP gzip REQUIRED)
set(_man_pages)
foreach(_page zoetra flicdump)
  set(_gz ${CMAKE_BINARY_DIR}/packaging/man/${_page}.1.gz)
  add_custom_command(OUTPUT ${_gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging/man
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/packaging/${_page}.1 ${CMAKE_BINARY_DIR}/packaging/man/
    COMMAND ${ZOETRA_GZIP} -9 -n -f ${CMAKE_BINARY_DIR}/packaging/man/${_page}.1
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/${_page}.1
    COMMENT "Compressing the ${_page}(1) manual page"
    VERBATIM)
  list(APPEND _man_pages ${_gz})
  install(FILES ${_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(zoetra_man_pages ALL DEPENDS ${_man_pages})

if(TARGET zoetra AND TARGET zoetra_iconpng)
  set(_icon_pngs)
  foreach(_size 32 64)
    set(_png ${CMAKE_BINARY_DIR}/packaging/icons/${_size}x${_size}/zoetra.png)
    add_custom_command(OUTPUT ${_png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging/icons/${_size}x${_size}
      COMMAND zoetra_iconpng $<TARGET_FILE:zoetra> ${_size} ${_png}
      DEPENDS zoetra zoetra_iconpng
      COMMENT "Drawing the ${_size}x${_size} icon"
      VERBATIM)
    list(APPEND _icon_pngs ${_png})
    install(FILES ${_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps)
  endforeach()
  add_custom_target(zoetra_icons ALL DEPENDS ${_icon_pngs})
endif()

install(CODE [[
  if("$ENV{DESTDIR}" STREQUAL "")
    set(_share "${CMAKE_INSTALL_PREFIX}/share")
    find_program(_update_desktop update-desktop-database)
    if(_update_desktop)
      execute_process(COMMAND ${_update_desktop} -q "${_share}/applications"
                      RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_QUIET)
    endif()
    find_program(_update_icons gtk-update-icon-cache)
    if(_update_icons AND EXISTS "${_share}/icons/hicolor/index.theme")
      execute_process(COMMAND ${_update_icons} -q -t "${_share}/icons/hicolor"
                      RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_QUIET)
    endif()
  endif()
]])
