# The workstation package: the program, the two command-line tools, the desktop entry and its icon.
# Install rules only describe what a package holds; the ordinary build does not change.
include(GNUInstallDirs)
# Packing installs what is built; it never starts a build of everything (the package test runs
# while the build folder is in use).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS solvera solvera-import solvera-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/solvera.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/solvera.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The schema, for whoever sets up the company's server; the demo data stays with scripts/run.sh.
install(FILES ${PROJECT_SOURCE_DIR}/db/schema.sql DESTINATION ${CMAKE_INSTALL_DATADIR}/solvera)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME solvera)
set(CPACK_PACKAGE_VENDOR "Brindlex")
set(CPACK_PACKAGE_CONTACT "Brindlex <solvera@brindlex.ru>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Order desk and documents of a medical equipment company")
set(CPACK_PACKAGE_DESCRIPTION "Customers, an equipment catalogue with price lists, commercial offers and
orders, and the documents made from them. Connects to the company's MariaDB or MySQL server.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY solvera)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION office)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://brindlex.ru/solvera")
# Shared libraries the programs link are found by dpkg-shlibdeps; what Qt loads at run time is
# named here: the database driver, the screen plugins, SVG and image readers, Qt's Russian texts,
# the metric-compatible fonts the document templates are laid out in, and xdg-email, which hands
# documents to the mail program.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt6sql6-mysql, libqt6charts6, qt6-qpa-plugins, libqt6svg6, qt6-image-formats-plugins, qt6-translations-l10n, fonts-liberation2, xdg-utils")
include(CPack)
