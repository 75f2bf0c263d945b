# Where the program and its desktop files go when installed, and the Debian package
# (`cpack -G DEB` in the build folder, or scripts/package.sh).
include(GNUInstallDirs)

set(CANTEEN_APP_ID com.bresnova.canteen)
set(CANTEEN_RELEASE_DATE 2026-12-16)
set(_pkg ${CMAKE_SOURCE_DIR}/packaging)
set(_gen ${CMAKE_BINARY_DIR}/packaging)

# Installing (and packaging) needs only the program, not every test and benchmark.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS canteen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${_pkg}/${CANTEEN_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_pkg}/icons/${CANTEEN_APP_ID}.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${_pkg}/icons/${CANTEEN_APP_ID}-256.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps RENAME ${CANTEEN_APP_ID}.png)
configure_file(${_pkg}/${CANTEEN_APP_ID}.metainfo.xml.in ${_gen}/${CANTEEN_APP_ID}.metainfo.xml @ONLY)
install(FILES ${_gen}/${CANTEEN_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

if(NOT UNIX OR APPLE)
  return()
endif()

# Debian wants the manual page and the changelog compressed, reproducibly (no name or time inside).
find_program(GZIP_PROGRAM gzip REQUIRED)
configure_file(${_pkg}/bresnova-canteen.1.in ${_gen}/bresnova-canteen.1 @ONLY)
configure_file(${_pkg}/changelog.in ${_gen}/changelog @ONLY)
foreach(_f bresnova-canteen.1 changelog)
  execute_process(COMMAND ${GZIP_PROGRAM} -9nf -k ${_gen}/${_f} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
install(FILES ${_gen}/bresnova-canteen.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_gen}/changelog.gz ${_pkg}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/bresnova-canteen)

find_program(DPKG_PROGRAM dpkg)
set(_arch amd64)
if(DPKG_PROGRAM)
  execute_process(COMMAND ${DPKG_PROGRAM} --print-architecture OUTPUT_VARIABLE _arch
    OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bresnova-canteen)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Bresnova)
set(CPACK_PACKAGE_CONTACT "Bresnova <support@bresnova.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "canteen counter and back office on one PC")
# Debian wants the long description in lines of at most 80 characters.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Rings up numbered sales against a product catalogue, prints 80 mm receipts,\n"
  "keeps the stock of finished products and raw materials, books expenses,\n"
  "shows the monthly balance sheet and exports its reports as spreadsheet\n"
  "workbooks. All data stays in one local SQLite file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME bresnova-canteen_${PROJECT_VERSION}_${_arch}.deb)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${_arch})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://bresnova.com)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Libraries come from the binary; the SQLite driver and the window-system plugins are loaded
# at run time, so no linker sees them. The fonts are compiled into the program.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, qt6-qpa-plugins")
# Only a counter on a shared server needs the PostgreSQL driver, and "Back up now" there the
# server's dump tools; a single PC runs without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-psql, postgresql-client")
include(CPack)
