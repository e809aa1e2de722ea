# Install rules and the Debian package.
#
#   cmake --install build [--prefix /usr/local]   (DESTDIR for a staged install)
#   cd build && cpack -G DEB                      -> zorv_<version>_<arch>.deb
#
# Debian puts games, chess engines among them, in <prefix>/games and their
# manual pages in section 6; the package follows it.
include(GNUInstallDirs)

install(TARGETS zorv RUNTIME DESTINATION games)
# Compressed, as Debian ships manual pages; man reads either form.
find_program(ZORV_GZIP gzip)
if(ZORV_GZIP)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/zorv.6.gz
                     COMMAND ${ZORV_GZIP} -9nc ${CMAKE_SOURCE_DIR}/doc/zorv.6 > ${CMAKE_BINARY_DIR}/zorv.6.gz
                     DEPENDS ${CMAKE_SOURCE_DIR}/doc/zorv.6 VERBATIM)
  add_custom_target(zorv_manual_page ALL DEPENDS ${CMAKE_BINARY_DIR}/zorv.6.gz)
  install(FILES ${CMAKE_BINARY_DIR}/zorv.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
else()
  install(FILES ${CMAKE_SOURCE_DIR}/doc/zorv.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/doc/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The release's number, from the one place the engine takes it from too.
file(STRINGS ${CMAKE_SOURCE_DIR}/shell/version.h ZORV_VERSION_LINE REGEX "^#define ZORV_PACKAGE_VERSION ")
string(REGEX REPLACE "^#define ZORV_PACKAGE_VERSION \"([^\"]+)\".*" "\\1" ZORV_PACKAGE_VERSION "${ZORV_VERSION_LINE}")
if(NOT ZORV_PACKAGE_VERSION MATCHES "^[0-9]")
  message(FATAL_ERROR "shell/version.h gives no package version")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorv)
set(CPACK_PACKAGE_VERSION ${ZORV_PACKAGE_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "UCI chess engine")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Zorv is a chess engine that speaks the UCI protocol: chess interfaces and\n"
  "tournament managers start it, send it positions, limits and options on its\n"
  "standard input and read its analysis and moves back. It searches in\n"
  "parallel with several processes that share memory, reads Syzygy endgame\n"
  "tables, plays Chess960, can play as a weaker player by rating and gives\n"
  "win, draw and loss chances with its scores.")
# To be confirmed by the project: no maintainer is named anywhere yet.
set(CPACK_PACKAGE_CONTACT "Zorv maintainers (to be confirmed) <maintainers@invalid>")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the binary links, the Syzygy prober's among them where the
# build has it, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
