# The macOS side of the build, included by the top-level CMakeLists.txt after
# the program's targets:
#   - the bundle's Info.plist and its localized InfoPlist.strings, configured
#     on every system so a test can read them;
#   - the bundle's icon (.icns), made at build time from the 1024-pixel picture;
#   - on macOS, the program as an application bundle with the payload, the
#     icon and the localized name in Contents/Resources;
#   - macos/check.sh in the build folder: the macOS sources (taken from the
#     targets themselves), the include roots of each layer, the warning
#     flags, the libraries and the PCRE2 pin for scripts/macos_compile.sh.

set(VOSTREL_BUNDLE_IDENTIFIER io.github.vostrel.installer)
# The short name (the menu bar's, at most 15 characters), in English; Finder
# and the Dock show the display name of the user's language, below.
set(VOSTREL_BUNDLE_NAME "Vostrel Setup")
set(VOSTREL_EXECUTABLE vostrel-installer)
# The bundle's name on disk, without .app: the target's output name.
set(VOSTREL_BUNDLE_FILE_NAME ${VOSTREL_EXECUTABLE})
set(VOSTREL_ICON_FILE vostrel-installer.icns)
set(VOSTREL_MACOS_MINIMUM 12.0)
set(VOSTREL_INFO_PLIST ${VOSTREL_GENERATED}/Info.plist)
# Finder, the Dock and Launchpad show a bundle's localized name only when the
# CFBundleDisplayName of its Info.plist is the bundle's name on disk (Apple's
# Information Property List Key Reference; docs/macos.md): otherwise they
# show the file name. So Info.plist's display name is the file name,
# vostrel-installer, which stays ASCII, a name scripts and Terminal handle
# without care, and each localization's InfoPlist.strings names the bundle
# in its language: Chinese (Simplified), also the development region and so
# taken for any language the bundle has no localization of, and English.
# cmake/finder_name.py computes what Finder shows by that rule; a test holds
# the generated files to it, and check-dmg the shipped bundle.
set(VOSTREL_LOCALIZATION zh-Hans)
set(VOSTREL_ENGLISH_DISPLAY_NAME "Vostrel Setup")
set(VOSTREL_INFO_PLIST_STRINGS ${VOSTREL_GENERATED}/${VOSTREL_LOCALIZATION}.lproj/InfoPlist.strings)
set(VOSTREL_INFO_PLIST_STRINGS_EN ${VOSTREL_GENERATED}/en.lproj/InfoPlist.strings)
configure_file(${CMAKE_SOURCE_DIR}/cmake/Info.plist.in ${VOSTREL_INFO_PLIST} @ONLY)
set(strings_display_name ${VOSTREL_DISPLAY_NAME})
set(strings_bundle_name ${VOSTREL_DISPLAY_NAME})
configure_file(${CMAKE_SOURCE_DIR}/cmake/InfoPlist.strings.in ${VOSTREL_INFO_PLIST_STRINGS} @ONLY)
set(strings_display_name ${VOSTREL_ENGLISH_DISPLAY_NAME})
set(strings_bundle_name ${VOSTREL_BUNDLE_NAME})
configure_file(${CMAKE_SOURCE_DIR}/cmake/InfoPlist.strings.in ${VOSTREL_INFO_PLIST_STRINGS_EN} @ONLY)

if(VOSTREL_TESTS AND VOSTREL_SYSTEM STREQUAL linux)
  add_test(NAME finder_name
    COMMAND ${CMAKE_SOURCE_DIR}/cmake/finder_name_test.sh ${VOSTREL_INFO_PLIST} ${VOSTREL_INFO_PLIST_STRINGS}
            ${VOSTREL_INFO_PLIST_STRINGS_EN} ${VOSTREL_BUNDLE_FILE_NAME} ${VOSTREL_DISPLAY_NAME}
            ${VOSTREL_ENGLISH_DISPLAY_NAME})
endif()

# The icon, made at build time from the 1024-pixel picture (drawn from
# app/resources/vostrel-installer.svg) by tools/make_icns.cpp, on every system.
set(VOSTREL_ICNS ${CMAKE_BINARY_DIR}/${VOSTREL_ICON_FILE})
set(icon_picture ${CMAKE_SOURCE_DIR}/app/resources/vostrel-installer-1024.png)
add_custom_command(OUTPUT ${VOSTREL_ICNS}
  COMMAND vostrel-make-icns ${icon_picture} ${VOSTREL_ICNS}
  DEPENDS vostrel-make-icns ${icon_picture}
  COMMENT "Making ${VOSTREL_ICON_FILE}"
  VERBATIM)
add_custom_target(vostrel_icns ALL DEPENDS ${VOSTREL_ICNS})

if(APPLE)
  # Contents/MacOS/vostrel-installer, Contents/Info.plist and, in
  # Contents/Resources, the payload (found there by platform-macos.cpp) and
  # the icon.
  # The bundle is build-macos/vostrel-installer.app, not below bin/.
  set_target_properties(vostrel-installer PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
    MACOSX_BUNDLE TRUE
    MACOSX_BUNDLE_INFO_PLIST ${VOSTREL_INFO_PLIST}
    OUTPUT_NAME ${VOSTREL_EXECUTABLE})
  target_sources(vostrel-installer PRIVATE ${VOSTREL_PAYLOAD_ZIP} ${VOSTREL_ICNS} ${VOSTREL_INFO_PLIST_STRINGS}
                 ${VOSTREL_INFO_PLIST_STRINGS_EN})
  set_source_files_properties(${VOSTREL_PAYLOAD_ZIP} ${VOSTREL_ICNS} PROPERTIES
    MACOSX_PACKAGE_LOCATION Resources GENERATED TRUE)
  set_source_files_properties(${VOSTREL_INFO_PLIST_STRINGS} PROPERTIES
    MACOSX_PACKAGE_LOCATION Resources/${VOSTREL_LOCALIZATION}.lproj)
  set_source_files_properties(${VOSTREL_INFO_PLIST_STRINGS_EN} PROPERTIES MACOSX_PACKAGE_LOCATION Resources/en.lproj)
  add_dependencies(vostrel-installer vostrel_payload vostrel_icns)

  # The bundle that ships is signed once, after macdeployqt has put Qt's
  # frameworks into Contents/Frameworks (scripts/macos_build.sh), and must
  # then reach the disk image unchanged. `cmake --install`, which CPack runs
  # into its staging folder, rewrites an executable's run paths when the
  # build's differ from the installed ones, and that rewrite would break the
  # signature. So the release build links the program with its installed run
  # path already, the one place its frameworks will be; it runs only once
  # macdeployqt has filled that place, which is why the tests' builds (and
  # scripts/run.sh's) keep CMake's usual run paths.
  option(VOSTREL_MACOS_RELEASE "Build the bundle that ships: the installed run path from the start (preset macos)" OFF)
  if(VOSTREL_MACOS_RELEASE)
    set_target_properties(vostrel-installer PROPERTIES
      BUILD_WITH_INSTALL_RPATH TRUE
      INSTALL_RPATH "@executable_path/../Frameworks")
  endif()
endif()

# The macOS compile check runs on any system, so it needs the macOS list of
# sources whatever system this build is for: every .cpp of the program's
# targets, each <piece>-${VOSTREL_SYSTEM}.cpp taken as <piece>-macos.cpp. The
# sources Qt's tools and the payload packer generate are left out: the check
# is about the code in this tree.
set(macos_sources)
foreach(target IN LISTS VOSTREL_PRODUCT_TARGETS)
  get_target_property(sources ${target} SOURCES)
  # A relative source is relative to the folder that defined its target.
  get_target_property(target_folder ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$" OR source MATCHES "^\\$<")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${target_folder} NORMALIZE)
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${source} NORMALIZE generated)
    if(generated)
      continue()
    endif()
    string(REGEX REPLACE "-${VOSTREL_SYSTEM}\\.cpp$" "-macos.cpp" source ${source})
    list(APPEND macos_sources ${source})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES macos_sources)

# The link check links, per architecture, the objects that need no Qt (Qt's
# macOS frameworks are not here), the real app/main.cpp and command line
# among them, with a stand-in for the one entry point that opens the boxes,
# against the libraries the macOS build links.
set(link_sources)
foreach(source IN LISTS macos_sources)
  file(STRINGS ${source} qt_includes REGEX "^[ \t]*#[ \t]*include[ \t]*<Q")
  if(NOT qt_includes)
    list(APPEND link_sources ${source})
  endif()
endforeach()
# Compiled for the link only: the stand-in, and the payload's digests, which
# the build generates (so the link check needs a built tree).
set(link_extra ${CMAKE_SOURCE_DIR}/cmake/macos-link/gui.cpp ${VOSTREL_PAYLOAD_DIGESTS})

# The shared test support is compiled for macOS too: its sources, and each
# header on its own.
list(TRANSFORM VOSTREL_TESTSUPPORT_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/ OUTPUT_VARIABLE test_sources)
# And the tests the Mac runs whose compile is not otherwise seen before a Mac
# builds them: the install transaction's own, and the leftovers'.
list(APPEND test_sources ${CMAKE_SOURCE_DIR}/engine/install_test.cpp ${CMAKE_SOURCE_DIR}/engine/leftovers_test.cpp)
file(GLOB test_headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/testsupport/*.h)
list(TRANSFORM VOSTREL_TESTSUPPORT_LINUX_HEADERS PREPEND ${CMAKE_SOURCE_DIR}/ OUTPUT_VARIABLE linux_headers)
list(REMOVE_ITEM test_headers ${linux_headers})

# Each layer's sources are compiled as the build compiles them, with the
# include roots of their own layer and of those below it only
# (includes_<folder>), so a wrong-way include in a -macos.cpp half fails here
# as it does on a Mac. The test support and what is compiled only for the
# link see the whole tree (includes).
set(layer_includes ${VOSTREL_GENERATED})
set(layer_names)
foreach(folder IN LISTS VOSTREL_LAYERS)
  list(APPEND layer_includes ${VOSTREL_ROOT_${folder}})
  set(includes_${folder} ${layer_includes})
  list(APPEND layer_names includes_${folder})
endforeach()
set(layers ${VOSTREL_LAYERS})

set(check_text "# Written by cmake/macos.cmake for scripts/macos_compile.sh; do not edit.\n")
foreach(name sources test_sources test_headers test_definitions link_sources link_extra warnings includes
        layers ${layer_names} frameworks libraries pcre2)
  if(name STREQUAL "warnings")
    set(values ${VOSTREL_WARNINGS})
  elseif(name STREQUAL "test_definitions")
    set(values ${VOSTREL_TESTSUPPORT_DEFINITIONS})
  elseif(name STREQUAL "includes")
    set(values ${CMAKE_SOURCE_DIR} ${VOSTREL_GENERATED})
  elseif(name STREQUAL "frameworks")
    set(values ${VOSTREL_MACOS_FRAMEWORKS} ${VOSTREL_MACOS_DIALOGUE_FRAMEWORKS})
  elseif(name STREQUAL "libraries")
    set(values ${VOSTREL_MACOS_DIALOGUE_LIBRARIES})
  elseif(name STREQUAL "pcre2")
    set(values ${VOSTREL_PCRE2_VERSION} ${VOSTREL_PCRE2_SHA256})
  elseif(name STREQUAL "sources")
    set(values ${macos_sources})
  else()
    set(values ${${name}})
  endif()
  string(APPEND check_text "${name}=(\n")
  foreach(value IN LISTS values)
    string(APPEND check_text "  '${value}'\n")
  endforeach()
  string(APPEND check_text ")\n")
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/macos/check.sh CONTENT "${check_text}")
