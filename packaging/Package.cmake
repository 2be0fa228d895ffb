# `cpack -G DEB` (scripts/package) turns the install rules into a Debian package. The library
# dependencies are worked out from the executable itself, so they follow whatever Qt it was
# built against.
set(CPACK_PACKAGE_NAME nimbal)
set(CPACK_PACKAGE_VENDOR "Nimbal")
set(CPACK_PACKAGE_CONTACT "Nimbal developers <dev@nimbal.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop IRC client")
set(CPACK_PACKAGE_DESCRIPTION "Nimbal IRC is a desktop IRC client: many server connections at once, a window per channel, query and DCC chat, scripting and logging. It also runs without windows as a bot or file server.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window system is loaded as a plug-in, which the library scan cannot see.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "dbus-user-session, xdg-utils, libcanberra0, sound-theme-freedesktop")
set(CPACK_GENERATOR DEB)
include(CPack)
