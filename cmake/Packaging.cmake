# What `cmake --install` puts in place, and the Debian package of the same (scripts/package,
# scripts/install):
#   bin/wren                                  the client
#   share/wren/                               its resources (found from the program's own place, see
#                                             core/resources/Resources.h), licence texts in licenses/
#   share/applications/wren.desktop           the launcher, and the handler of `ruvoroz:` addresses
#   share/icons/hicolor/scalable/apps/wren.svg
#   share/doc/wren-vpn/copyright, changelog.gz  the package's copyright (machine-readable, made from
#                                             LICENSES/) and its change log
# Every folder the install makes is 0755, whatever the umask of whoever installs: a folder another
# local user could write to would let them replace the program the desktop entry starts.
include(GNUInstallDirs)

set(WREN_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${WREN_DIRECTORY_PERMISSIONS})
set(WREN_PACKAGE_NAME wren-vpn)
set(WREN_DOC_DIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/${WREN_PACKAGE_NAME}")

install(TARGETS wren RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY "${PROJECT_SOURCE_DIR}/resources/"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/wren
  DIRECTORY_PERMISSIONS ${WREN_DIRECTORY_PERMISSIONS}
  PATTERN "desktop" EXCLUDE)
install(DIRECTORY "${PROJECT_SOURCE_DIR}/LICENSES/" DESTINATION ${CMAKE_INSTALL_DATADIR}/wren/licenses
  DIRECTORY_PERMISSIONS ${WREN_DIRECTORY_PERMISSIONS})
install(FILES "${PROJECT_SOURCE_DIR}/resources/desktop/wren.desktop" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES "${PROJECT_SOURCE_DIR}/resources/desktop/wren.svg"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The copyright file, in Debian's machine-readable form: the client's own files, then each component
# it carries with the licence text of its file under LICENSES/ (each line indented, an empty line
# written " ."). A licence file without a row here fails the configure step, so a new component
# cannot ship without its paragraph.
#   file in LICENSES/ | the files it covers | licence name | copyright holder
set(_wren_components
  "OFL-Inter.txt|resources/fonts/Inter-* resources/fonts/InterTabular-*|OFL-1.1|2016 The Inter Project Authors"
  "OFL-InterTight.txt|resources/fonts/InterTight-*|OFL-1.1|2022 The Inter Project Authors"
  "flag-icons.txt|resources/flags/*|MIT|2013 Panayiotis Lipiridis"
  "phosphor-icons.txt|src/core/icons/PhData.inc|MIT|2023 Phosphor Icons"
  "world-atlas.txt|resources/geo/* src/core/geo/CountryCentroidsData.inc|ISC|2013-2019 Michael Bostock")
set(_copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")
string(APPEND _copyright "Upstream-Name: wren\nUpstream-Contact: Wren VPN <support@wren.test>\n\n")
string(APPEND _copyright "Files: *\nCopyright: Wren VPN\nLicense: Wren-VPN\n"
  " The terms of the Wren VPN client's own files are set by its publisher, Wren VPN.\n"
  " The components listed below are distributed under their own licences.\n")
file(GLOB _wren_licence_files RELATIVE "${PROJECT_SOURCE_DIR}/LICENSES" CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/LICENSES/*")
foreach(_row IN LISTS _wren_components)
  string(REPLACE "|" ";" _fields "${_row}")
  list(GET _fields 0 _file)
  list(GET _fields 1 _covered)
  list(GET _fields 2 _licence)
  list(GET _fields 3 _holder)
  list(REMOVE_ITEM _wren_licence_files "${_file}")
  file(READ "${PROJECT_SOURCE_DIR}/LICENSES/${_file}" _text)
  string(STRIP "${_text}" _text)
  string(REGEX REPLACE "[ \t]+\n" "\n" _text "${_text}")
  string(REPLACE "\n" "\n " _text "${_text}")
  string(REPLACE "\n \n" "\n .\n" _text "${_text}")
  string(REPLACE "\n \n" "\n .\n" _text "${_text}")
  string(APPEND _copyright "\nFiles: ${_covered}\nCopyright: ${_holder}\nLicense: ${_licence}\n ${_text}\n")
endforeach()
if(_wren_licence_files)
  message(FATAL_ERROR "LICENSES/ holds ${_wren_licence_files} without a row in cmake/Packaging.cmake's component list")
endif()
file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/package/copyright" CONTENT "${_copyright}" @ONLY)

# The change log: one entry for this version, dated when the tree was configured (SOURCE_DATE_EPOCH
# when set), compressed as Debian wants it (gzip -9, no name or time stamp inside).
string(TIMESTAMP _wren_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/package/changelog" CONTENT
"${WREN_PACKAGE_NAME} (${PROJECT_VERSION}) unstable; urgency=medium

  * Wren VPN ${PROJECT_VERSION} for the Linux desktop.

 -- Wren VPN <support@wren.test>  ${_wren_changelog_date}
" @ONLY)
find_program(WREN_GZIP gzip REQUIRED)
execute_process(COMMAND "${WREN_GZIP}" -9nc "${PROJECT_BINARY_DIR}/package/changelog"
  OUTPUT_FILE "${PROJECT_BINARY_DIR}/package/changelog.gz" COMMAND_ERROR_IS_FATAL ANY)
install(FILES "${PROJECT_BINARY_DIR}/package/copyright" "${PROJECT_BINARY_DIR}/package/changelog.gz"
  DESTINATION "${WREN_DOC_DIR}")

# The Debian package: what the install puts in place, under /usr, the program stripped.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${WREN_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "Wren VPN")
set(CPACK_PACKAGE_CONTACT "Wren VPN <support@wren.test>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Wren VPN client for the Linux desktop")
set(CPACK_PACKAGE_DESCRIPTION
  "The desktop client of the Wren VPN service: sign in, pick a location and\n"
  "connect, from its window or the tray. It opens ruvoroz: addresses, can start\n"
  "at login, and keeps its secrets in the desktop's Secret Service where one\n"
  "answers. The tunnel itself is run by the Wren VPN service, which the client\n"
  "installs and talks to over a local socket.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# cpack installs what is built and builds nothing (scripts/package builds the client first): a package
# of a test tree made while its tests run never starts a second build in it.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${WREN_DIRECTORY_PERMISSIONS})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The QML modules the screens import are loaded at run time: no library dependency names them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qml6-module-qtquick, qml6-module-qtquick-templates, qml6-module-qtquick-layouts, \
qml6-module-qtquick-shapes, qml6-module-qtquick-controls, qml6-module-qtquick-window, qml6-module-qtqml-workerscript")
include(CPack)
