# The Debian package: `cpack -G DEB` in a Release build (tools/dev package)
# gives zoetra_<version>-<release>_<arch>.deb with what ZoetraInstall.cmake
# installs, under /usr, the programs stripped.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zoetra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "player for FLIC animations (FLI)")
set(CPACK_PACKAGE_DESCRIPTION [[
ZOETRA plays FLIC animations of the FLI variant (256 colours, 320 x 200 or any
other shape of at most 65,535 pixels) in a window and loops them at the file's
own speed. It carries a sample animation of its own, a zoetrope drum.

flicdump opens and decodes an animation as the player does and writes its
frames and palettes, their changed rectangles or indexed PNG pictures; it
also draws the thumbnails that file managers show of FLI files.]])
set(ZOETRA_PACKAGE_MAINTAINER "ZOETRA developers <zoetra@example.invalid>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZOETRA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from dpkg-shlibdeps, which reads what the programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The fonts it cannot see: text asks fontconfig for DejaVu Sans, Serif and Sans
# Mono by name, in the book, bold and italic styles (fonts-dejavu-extra has
# the last two), and falls back to another face only where they are missing.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-dejavu-extra")
# Without a desktop, xdg-open asks xdg-mime for a file's type, which asks
# File::MimeInfo's mimetype (the shared MIME database, so FLI files are
# ZOETRA's type) and else file(1), whose video/x-fli no desktop entry claims.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libfile-mimeinfo-perl")

include(CPack)
