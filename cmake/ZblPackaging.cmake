# Installation of the program and its Debian package (cpack -G DEB). Only the program and its
# desktop integration are installed: the test suites and the stand-ins never are.
include(GNUInstallDirs)
include("${CMAKE_CURRENT_LIST_DIR}/ZblIcon.cmake")

set(ZBL_APP_ID "cz.tavrix.zblapi")
# The day the version in project() was released; goes with it into the AppStream release entry.
set(ZBL_RELEASE_DATE "2026-12-21")
set(ZBL_PACKAGE_MAINTAINER "Tavrix <zblapi@tavrix.cz>" CACHE STRING "Maintainer field of the Debian package")

set(linux_dir "${PROJECT_SOURCE_DIR}/packaging/linux")
set(out_dir "${PROJECT_BINARY_DIR}/packaging")

install(TARGETS zblapi RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${linux_dir}/${ZBL_APP_ID}.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
configure_file("${linux_dir}/${ZBL_APP_ID}.metainfo.xml.in" "${out_dir}/${ZBL_APP_ID}.metainfo.xml" @ONLY)
install(FILES "${out_dir}/${ZBL_APP_ID}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${ZBL_ICON_SVG}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
# The program's own licence, followed by the licence of the DejaVu Sans faces built into it.
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" program_license)
file(READ "${ZBL_FONT_LICENSE}" font_license)
file(WRITE "${out_dir}/copyright.new"
  "${program_license}\n\nThe program carries the DejaVu Sans fonts (regular and bold) inside it, under this licence:\n\n${font_license}")
configure_file("${out_dir}/copyright.new" "${out_dir}/copyright" COPYONLY)
install(FILES "${out_dir}/copyright" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/zblapi")

# The PNG sizes are rendered from the one SVG, so the icon has a single source. The program
# target pulls them in, so building it alone is enough before cpack.
zbl_render_icon_pngs("${out_dir}/icons" "${ZBL_APP_ID}" icon_pngs)
foreach(size IN LISTS ZBL_ICON_SIZES)
  install(FILES "${out_dir}/icons/${size}x${size}/${ZBL_APP_ID}.png"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
endforeach()
add_custom_target(zbl_icons DEPENDS ${icon_pngs})
add_dependencies(zblapi zbl_icons)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zblapi)
set(CPACK_PACKAGE_VENDOR Tavrix)
set(CPACK_PACKAGE_CONTACT "${ZBL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "live nine-pin bowling results from the Kolvar console to the ZBL")
set(CPACK_PACKAGE_DESCRIPTION
  "ZBLApi is for the club managers of the ZBL nine-pin bowling association. At the alley it signs in
to the association's results service, shows the season's matches, writes the players file for the
Kolvar lane-scoring console and uploads the live results of the match while it is played.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The release build carries debug information; the package does not.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZBL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ZBL_UPDATE_PAGE_URL}")
# Libraries come from dpkg-shlibdeps; the kit's face is built into the program. Recommended: the
# logo converter, the CA store that TLS verification reads and the browser launcher of the update
# offer.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "librsvg2-bin, ca-certificates, xdg-utils")

include(CPack)
