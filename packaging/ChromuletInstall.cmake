# Where the installed files go, and the functions the program folders call to
# install their programs. The folders are GNUInstallDirs' under
# CMAKE_INSTALL_PREFIX (default /usr/local; the Debian package uses /usr);
# DESTDIR is honoured by CMake's install step itself.
include(GNUInstallDirs)

# The reverse-DNS id of the desktop entry, the metainfo and the icon, and the
# name the program gives Wayland for its window.
set(CHROMULET_APP_ID "io.github.chromulet.Chromulet")

# The options library belongs to the programs alone: it lives in a folder of
# its own, out of the linker's search path, and the programs find it through
# a RUNPATH relative to their own folder, so that an unpacked or moved tree
# runs as it is. On Debian that folder is below the multiarch library folder
# (lib/x86_64-linux-gnu/chromulet) whatever the prefix, as GNUInstallDirs
# gives it for /usr: a folder straight below lib/ would make CPack's DEB
# generator add ldconfig calls to the package, which a private folder does
# not need.
if(CMAKE_LIBRARY_ARCHITECTURE AND CMAKE_INSTALL_LIBDIR STREQUAL "lib")
  set(CHROMULET_PRIVATE_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}/chromulet")
else()
  set(CHROMULET_PRIVATE_LIBDIR "${CMAKE_INSTALL_LIBDIR}/chromulet")
endif()
cmake_path(ABSOLUTE_PATH CHROMULET_PRIVATE_LIBDIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}"
  OUTPUT_VARIABLE private_libdir)
file(RELATIVE_PATH CHROMULET_BIN_TO_PRIVATE_LIBDIR "${CMAKE_INSTALL_FULL_BINDIR}" "${private_libdir}")

# The programs installed, in the order they were named: the metainfo lists
# them, and each gets its manual page from packaging/man/<program>.1.
set_property(GLOBAL PROPERTY CHROMULET_PROGRAMS)

# chromulet_install_program(TARGET [PRIVATE_LIBRARIES])
# Installs a program in bin/. PRIVATE_LIBRARIES: it loads the options library.
function(chromulet_install_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "PRIVATE_LIBRARIES" "" "")
  get_property(listed GLOBAL PROPERTY CHROMULET_PROGRAMS_LISTED)
  if(listed)
    message(FATAL_ERROR "chromulet_install_program(${target}) after packaging/ read the list of "
      "programs: add its folder before add_subdirectory(packaging)")
  endif()
  if(arg_PRIVATE_LIBRARIES)
    set_target_properties(${target} PROPERTIES
      INSTALL_RPATH "$ORIGIN/${CHROMULET_BIN_TO_PRIVATE_LIBDIR}")
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set_property(GLOBAL APPEND PROPERTY CHROMULET_PROGRAMS ${target})
endfunction()

# chromulet_install_private_library(TARGET)
function(chromulet_install_private_library target)
  install(TARGETS ${target} LIBRARY DESTINATION ${CHROMULET_PRIVATE_LIBDIR})
endfunction()

# chromulet_install_screensaver(TARGET DESCRIPTION_FILE)
# Makes an installed program an XScreenSaver display mode: its description
# file in share/xscreensaver/config/ and a relative link to it in
# libexec/xscreensaver/. XScreenSaver looks in those places under /usr only.
function(chromulet_install_screensaver target description)
  # Copied at configure time: a missing description file stops the build
  # there, not only the install step.
  get_filename_component(name "${description}" NAME)
  configure_file("${description}" "${CMAKE_CURRENT_BINARY_DIR}/xscreensaver/config/${name}" COPYONLY)
  install(FILES "${CMAKE_CURRENT_BINARY_DIR}/xscreensaver/config/${name}"
    DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)
  file(RELATIVE_PATH link_target
    "${CMAKE_INSTALL_FULL_LIBEXECDIR}/xscreensaver" "${CMAKE_INSTALL_FULL_BINDIR}/${target}")
  set(link "${CMAKE_CURRENT_BINARY_DIR}/xscreensaver/libexec/${target}")
  file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/xscreensaver/libexec")
  file(CREATE_LINK "${link_target}" "${link}" SYMBOLIC)
  install(FILES "${link}" DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)
endfunction()

# chromulet_install_dbus_interface(XML_FILE)
# Installs a D-Bus interface's introspection XML (named after its interface)
# where D-Bus tools and the desktops' bindings look for it:
# share/dbus-1/interfaces/.
function(chromulet_install_dbus_interface xml)
  install(FILES "${xml}" DESTINATION ${CMAKE_INSTALL_DATADIR}/dbus-1/interfaces)
endfunction()
