# Installing and packaging the program.
#
# macOS: `cmake --install` puts the application bundle (cmake/macos.cmake)
# into the prefix, and CPack makes a disk image (.dmg) holding it.
#
# Linux: `cmake --install` lays out
#   bin/vostrel-installer
#   share/vostrel-installer/${VOSTREL_PAYLOAD_NAME}   (found from the program's own path)
#   share/applications/vostrel-installer.desktop
#   share/icons/hicolor/256x256/apps/vostrel-installer.png
#   share/man/man1/vostrel-installer.1.gz             (made from the program's --help and --version)
#   share/doc/vostrel-installer/copyright             (Debian's machine-readable form)
#   share/doc/vostrel-installer/changelog.Debian.gz
# and CPack turns the same layout below /usr into a Debian package that
# lintian passes without a warning (the test package_lintian).

if(APPLE)
  # The bundle carries its payload and icon in Contents/Resources already.
  # Qt's frameworks are not in it yet: macdeployqt adds them and the bundle
  # is signed before CPack runs (scripts/macos_build.sh). The install copies
  # that signed bundle as it is: its executable is linked with the installed
  # run path (VOSTREL_MACOS_RELEASE, cmake/macos.cmake), so nothing in it is
  # rewritten here.
  install(TARGETS vostrel-installer BUNDLE DESTINATION .)
  set(CPACK_GENERATOR DragNDrop)
  set(CPACK_PACKAGE_NAME vostrel-installer)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_VENDOR "Vostrel")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Installer of the Vostrel add-on for Blender")
  set(CPACK_PACKAGE_FILE_NAME Vostrel-Installer-${PROJECT_VERSION})
  set(CPACK_DMG_VOLUME_NAME "Vostrel Installer ${PROJECT_VERSION}")
  set(CPACK_DMG_FORMAT UDZO)
  include(CPack)
  return()
endif()

include(GNUInstallDirs)

set(CPACK_PACKAGE_CONTACT "Vostrel <vostrel@users.noreply.github.com>")
# The Debian revision: the package is a distribution's build of the upstream
# 0.3.0, so its version is 0.3.0-1 and its changelog changelog.Debian.gz.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(VOSTREL_DEBIAN_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
set(VOSTREL_DEBIAN ${CMAKE_BINARY_DIR}/debian)
file(MAKE_DIRECTORY ${VOSTREL_DEBIAN})

# The changelog's newest entry is this package's version: a stale one would
# ship a package whose history names another release.
set(changelog ${CMAKE_SOURCE_DIR}/cmake/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
file(STRINGS ${changelog} newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^vostrel-installer \\(${VOSTREL_DEBIAN_VERSION}\\) ")
  message(FATAL_ERROR "${changelog}: the newest entry \"${newest}\" is not of ${VOSTREL_DEBIAN_VERSION}")
endif()
# Compressed the way Debian wants it: the most, and without the file's name
# and time in the gzip header, so that two builds give the same bytes.
find_program(VOSTREL_GZIP gzip REQUIRED)
execute_process(COMMAND ${VOSTREL_GZIP} -9 -n -c ${changelog}
                OUTPUT_FILE ${VOSTREL_DEBIAN}/changelog.Debian.gz
                COMMAND_ERROR_IS_FATAL ANY)
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/copyright.in ${VOSTREL_DEBIAN}/copyright @ONLY)

# The manual page has one source, the program's own --help (its English
# half, cmake/manual_program.sh) and --version: help2man turns them into
# vostrel-installer(1) whenever the program is installed or packaged, from the
# program being installed, so the page cannot tell of options the program no
# longer has. (Written at install time: a step after the link would have to
# live beside the program's target.) help2man is looked for then too, so that
# one installed after the build was configured (scripts/setup.sh --package)
# is found.
set(manual ${VOSTREL_DEBIAN}/vostrel-installer.1)
install(CODE "
  find_program(help2man help2man)
  if(NOT help2man)
    message(FATAL_ERROR \"help2man is missing: it writes the manual page (scripts/setup.sh --package installs it)\")
  endif()
  file(REMOVE \"${manual}\" \"${manual}.gz\")
  execute_process(
    COMMAND \"${CMAKE_COMMAND}\" -E env \"VOSTREL_MANUAL_PROGRAM=$<TARGET_FILE:vostrel-installer>\"
            \"\${help2man}\" --no-info --section=1
            \"--name=install the Vostrel add-on into a Blender user folder\"
            \"--output=${manual}\" \"${CMAKE_SOURCE_DIR}/cmake/manual_program.sh\"
    COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND \"${VOSTREL_GZIP}\" -9 -n \"${manual}\" COMMAND_ERROR_IS_FATAL ANY)
")

# Folders 0755 whatever the umask of the build: the package's folders are
# the system's.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
install(TARGETS vostrel-installer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(VOSTREL_PAYLOAD_ZIP)
  install(FILES ${VOSTREL_BUILD_PAYLOAD} DESTINATION ${CMAKE_INSTALL_DATADIR}/vostrel-installer)
endif()
install(FILES ${CMAKE_BINARY_DIR}/generated/vostrel-installer.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/app/resources/vostrel-installer.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
install(FILES ${manual}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${VOSTREL_DEBIAN}/copyright ${VOSTREL_DEBIAN}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vostrel-installer)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vostrel-installer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vostrel")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Installer of the Vostrel add-on for Blender")
# What it does on Linux: the folders it looks in and the two ways to run it.
# CPack keeps the lines as written here; Debian wants them within 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Copies the Vostrel ${PROJECT_VERSION} add-on into the per-user add-on folder of the"
  "Blender version the user picks, after proving the archive and the target."
  "It finds Blender's own folders (~/.config/blender/<version>, or below"
  "$XDG_CONFIG_HOME), the Flatpak's (~/.var/app/org.blender.Blender) and a"
  "portable Blender's, and installed Blenders that have not run yet: the"
  "distribution's package, an official tarball on PATH, the Snap and the"
  "Flatpak. It never installs or starts Blender, enables the add-on or asks"
  "for administrator rights. The menu entry opens a short dialogue;"
  "vostrel-installer --list and --install VERSION do the same from a terminal"
  "or a script, without a display.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The shared libraries are found by dpkg-shlibdeps; what the program starts or
# draws with at run time is named here: the extractor and a font with CJK glyphs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libarchive-tools, fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_STRIP_FILES ON)
include(CPack)

# The package tests: the .deb is built once (package_build) and taken by
# each test that needs it. package_deb unpacks it into a private root and runs
# the program found there; package_lintian holds it to Debian's lintian.
if(VOSTREL_TESTS)
  # The entry as configured into the build tree; package_deb checks the one
  # inside the .deb with the same script.
  add_test(NAME desktop_entry
    COMMAND ${CMAKE_SOURCE_DIR}/cmake/desktop_entry_test.sh ${VOSTREL_GENERATED}/vostrel-installer.desktop)

  set(package ${CMAKE_BINARY_DIR}/package-test)
  add_test(NAME package_build COMMAND ${CMAKE_SOURCE_DIR}/cmake/package_build.sh ${CMAKE_BINARY_DIR} ${package})
  set_tests_properties(package_build PROPERTIES FIXTURES_SETUP package TIMEOUT 300)

  add_test(NAME package_deb
    COMMAND ${CMAKE_SOURCE_DIR}/cmake/packaging_test.sh ${package}/vostrel-installer.deb
            $<TARGET_FILE:vostrel-fixtures> ${VOSTREL_BUILD_PAYLOAD})
  set_tests_properties(package_deb PROPERTIES FIXTURES_REQUIRED package TIMEOUT 600)

  add_test(NAME package_lintian COMMAND ${CMAKE_SOURCE_DIR}/cmake/lintian_test.sh ${package}/vostrel-installer.deb)
  set_tests_properties(package_lintian PROPERTIES FIXTURES_REQUIRED package TIMEOUT 300)
  # That check fails on a package with a fault lintian names.
  add_test(NAME package_lintian_check_catches_faults
    COMMAND ${CMAKE_SOURCE_DIR}/cmake/lintian_test_catches_faults.sh ${package}/vostrel-installer.deb)
  set_tests_properties(package_lintian_check_catches_faults PROPERTIES FIXTURES_REQUIRED package TIMEOUT 600)
endif()
