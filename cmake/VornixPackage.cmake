# Installing the program as a desktop application, and the Debian package that does so:
#   cmake --install build            (the program, its menu entry and its icon)
#   cd build && cpack -G DEB         (vornix_<version>_<arch>.deb)
include(GNUInstallDirs)

install(TARGETS vornix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/data/vornix.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/vornix.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_PACKAGE_NAME vornix)
set(CPACK_PACKAGE_VENDOR "Vornix")
set(CPACK_PACKAGE_CONTACT "Vornix developers <vornix@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Moves tables between Excel workbooks and Access databases, with an editable grid")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The libraries the program links come from dpkg-shlibdeps; these are what it needs
# beyond them at run time: the window system plugin, a font for the Chinese texts, Qt's
# own texts in Chinese, and the desktop's opener for exported workbooks.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, fonts-wqy-microhei | fonts-wqy-zenhei | fonts-noto-cjk, qt6-translations-l10n, xdg-utils")
include(CPack)
