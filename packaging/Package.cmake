# The Debian package: `cmake --build build --target package` writes
# build/chromulet_<version>_<architecture>.deb with CPack's DEB generator.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME chromulet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Chromulet developers")
set(CPACK_PACKAGE_CONTACT "${CHROMULET_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})

# The package installs under /usr, whatever prefix the build was configured
# with; through DESTDIR, so that the install step sees /usr as its prefix and
# writes it into the menu entry.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ever-changing abstract picture of coloured light sources")
set(CPACK_PACKAGE_DESCRIPTION [=[
Chromulet fills its window with an abstract picture that changes by itself
every few seconds: a fresh set of coloured light sources, each a round glow,
each ten times steeper than the one before, so that broad soft washes of
colour carry smaller and smaller spots. The picture can be paused and saved
as a BMP file, and an options dialog tunes the number and softness of the
light sources, the speed and the sounds. The interface is in Russian.

The command chromulet-render makes pictures of any size without a window;
chromulet-saver shows them at the screen's own resolution, as an XScreenSaver
display mode or full screen.]=])

# Libraries the programs link are found by dpkg-shlibdeps; what they load at
# run time it cannot see: Qt's platform plugins (X11 and offscreen) and Qt's
# Russian texts for its own dialogs; Wayland's plugin where Wayland is used;
# xdg-user-dir, with which the menu's launcher finds the pictures folder.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, xdg-user-dirs")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver")

include(CPack)
