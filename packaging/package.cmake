# The Debian package, made by CPack from the installed tree (scripts/package):
#   cpack -G DEB --config build/CPackConfig.cmake -B build-package
set(BRIMVALE_MAINTAINER "Brimvale <support@brimvale.example>")

# The documents a Debian package carries: its copyright and its changelog,
# compressed as policy asks (-n: no name or time stamp, so the bytes repeat).
find_program(GZIP gzip REQUIRED)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND ${GZIP} -9nf ${CMAKE_BINARY_DIR}/packaging/changelog -c > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog)
add_custom_target(package_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${BRIMVALE_PACKAGE})

# The manual page: its synopsis and options written from the program's table
# of options (cli/CommandLineOptions.cpp), the rest from the template;
# compressed the same way.
set(BRIMVALE_MANPAGE ${CMAKE_BINARY_DIR}/packaging/brimvale_license_manager.1)
add_custom_command(OUTPUT ${BRIMVALE_MANPAGE}
  # (in the sanitizer build the tool is instrumented too; Qt's lasting allocations are no finding)
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:brimvale_manual_options>
          ${CMAKE_CURRENT_LIST_DIR}/brimvale_license_manager.1.in ${BRIMVALE_MANPAGE}
  DEPENDS brimvale_manual_options ${CMAKE_CURRENT_LIST_DIR}/brimvale_license_manager.1.in)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/brimvale_license_manager.1.gz
  COMMAND ${GZIP} -9nc ${BRIMVALE_MANPAGE} > ${CMAKE_BINARY_DIR}/packaging/brimvale_license_manager.1.gz
  DEPENDS ${BRIMVALE_MANPAGE})
add_custom_target(package_manpage ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/brimvale_license_manager.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/brimvale_license_manager.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME ${BRIMVALE_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Brimvale")
set(CPACK_PACKAGE_CONTACT "${BRIMVALE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keeps License Projects: a host product and one licensee's details")
set(CPACK_PACKAGE_DESCRIPTION "Brimvale License Manager keeps License Projects, stored as .lpj files:
a host product (its name, a description and a serial number) and the
details of one licensee (company, user, address, phone and e-mail).
Several projects can be open at once, each in its own window inside the
main window. It comes with its help file and help viewer, and the desktop
opens .lpj files with it.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# Staged through DESTDIR, so the install step leaves the desktop's databases
# alone and the package carries none of their caches.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME ${BRIMVALE_PACKAGE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BRIMVALE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.brimvale.example/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
