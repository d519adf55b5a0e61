# What `cmake --install <build> [--prefix P]` puts on the machine:
#
#   bin/zoetra, bin/flicdump                   the programs (the resources travel
#                                              inside them, and survive --strip)
#   share/applications/zoetra.desktop          the desktop entry, offered for
#                                              video/x-zoetra-fli (FLI files)
#   share/mime/packages/zoetra.xml             that MIME type: a sub-class of
#                                              video/x-flic for *.fli and the
#                                              magic 0xAF11 at byte 4
#   share/thumbnailers/zoetra.thumbnailer      file managers' previews of it,
#                                              drawn by flicdump --thumbnail
#   share/icons/hicolor/{32x32,64x64}/apps/zoetra.png
#                                              the icon, drawn from the program's
#                                              own icon resource at build time
#   share/metainfo/org.zoetra.zoetra.metainfo.xml
#                                              the AppStream description, for
#                                              software centres
#   share/man/man1/{zoetra,flicdump}.1.gz       the manual pages
#   share/doc/zoetra/copyright                 the licence (Debian's format)
#   share/doc/zoetra/changelog.Debian.gz,      the package's and the project's
#   share/doc/zoetra/changelog.gz              changes
#   share/lintian/overrides/zoetra             what lintian need not say of the
#                                              package (and why)
#
# Installed into the live system (no DESTDIR), the desktop's caches of
# applications, MIME types and icons are brought up to date where their
# tools exist; staged installs (DESTDIR, packaging) leave that to the package
# manager. A stripped install (--strip, the package) also drops the
# programs' .comment sections (compiler versions), as Debian's packages do.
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
install(FILES ${CMAKE_SOURCE_DIR}/packaging/zoetra-mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME zoetra.xml)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/zoetra.thumbnailer
        DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME zoetra)

# The programs' .comment sections go with the strip.
if(CMAKE_STRIP)
  set(_stripped)
  foreach(_program zoetra flicdump)
    if(TARGET ${_program})
      list(APPEND _stripped ${_program})
    endif()
  endforeach()
  install(CODE "set(_zoetra_strip \"${CMAKE_STRIP}\")\nset(_zoetra_programs \"${_stripped}\")")
  install(CODE [[
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(_p ${_zoetra_programs})
        set(_f "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/${_p}")
        execute_process(COMMAND ${_zoetra_strip} --remove-section=.comment "${_f}" RESULT_VARIABLE _rc)
        if(NOT _rc EQUAL 0)
          message(FATAL_ERROR "cannot drop the .comment section of ${_f}")
        endif()
      endforeach()
    endif()
  ]])
endif()

# gzip -n: no name or time stamp in the header, so that the same page always
# gives the same bytes (Debian's packages are built to be reproducible).
find_program(ZOETRA_GZIP gzip REQUIRED)

# The changelogs, gzipped the same way. The package's first entry names the
# version that is built.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog _first LIMIT_COUNT 1)
if(NOT _first MATCHES "^zoetra \\(${PROJECT_VERSION}-[0-9]+\\) ")
  message(FATAL_ERROR "packaging/changelog begins with \"${_first}\", not with version ${PROJECT_VERSION}")
endif()
set(_changelogs)
foreach(_pair "packaging/changelog;changelog.Debian" "CHANGELOG.md;changelog")
  list(GET _pair 0 _source)
  list(GET _pair 1 _name)
  set(_gz ${CMAKE_BINARY_DIR}/packaging/doc/${_name}.gz)
  add_custom_command(OUTPUT ${_gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging/doc
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/${_source} ${CMAKE_BINARY_DIR}/packaging/doc/${_name}
    COMMAND ${ZOETRA_GZIP} -9 -n -f ${CMAKE_BINARY_DIR}/packaging/doc/${_name}
    DEPENDS ${CMAKE_SOURCE_DIR}/${_source}
    COMMENT "Compressing ${_name}"
    VERBATIM)
  list(APPEND _changelogs ${_gz})
  install(FILES ${_gz} DESTINATION ${CMAKE_INSTALL_DOCDIR})
endforeach()
add_custom_target(zoetra_changelogs ALL DEPENDS ${_changelogs})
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
    find_program(_update_mime update-mime-database)
    if(_update_mime)
      execute_process(COMMAND ${_update_mime} "${_share}/mime"
                      RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_QUIET)
    endif()
    find_program(_update_icons gtk-update-icon-cache)
    if(_update_icons AND EXISTS "${_share}/icons/hicolor/index.theme")
      execute_process(COMMAND ${_update_icons} -q -t "${_share}/icons/hicolor"
                      RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_QUIET)
    endif()
  endif()
]])
