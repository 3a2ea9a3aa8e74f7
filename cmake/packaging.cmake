# The Debian package: `cpack -G DEB` in a build configured with the "package"
# preset (Release, installed under /usr, no tests or benchmarks).
#
# Depends comes from dpkg-shlibdeps over the installed binary (the Qt, ICU,
# plist and C++ libraries it links), plus what Qt loads at run time and so no
# library scan can see: the platform plugins that draw on X11 and Wayland.
set(CPACK_PACKAGE_NAME varneth)
set(CPACK_PACKAGE_VENDOR "The Varneth developers")
set(CPACK_PACKAGE_CONTACT "The Varneth developers <varneth@users.noreply.github.com>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "take back disk space without anything deleted on its own")
set(CPACK_PACKAGE_DESCRIPTION
    "Varneth shows what fills the folders you choose and helps you take the space back. "
    "Each granted folder is patrolled into a snapshot of names, sizes and dates (never "
    "contents); the newest eight are kept so it can show what changed and what it found. "
    "The most it does is move an item to the Trash after you confirm, with undo; it can "
    "also tidy the Desktop and sort loose files, both undoable.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# The rounded font of the headings, the emoji of the Desktop stash question,
# the icon theme the icon is installed into, and the portal that reports a
# dark desktop; without them it still runs, with plainer text and a light look.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-comfortaa, fonts-noto-color-emoji, hicolor-icon-theme, xdg-desktop-portal")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_GENERATOR DEB)
include(CPack)
