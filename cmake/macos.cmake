# The macOS side of the build, included by the top-level CMakeLists.txt after
# the program's targets:
#   - the bundle's Info.plist, configured on every system so a test can read it;
#   - the bundle's icon (.icns), made at build time from the program's PNG;
#   - on macOS, the program as an application bundle with the payload and the
#     icon in Contents/Resources;
#   - macos/check.sh in the build folder: the macOS sources and the warning
#     flags for scripts/macos_compile.sh, taken from the targets themselves.

set(VOSTREL_BUNDLE_IDENTIFIER io.github.vostrel.installer)
set(VOSTREL_BUNDLE_NAME "Vostrel Installer")
set(VOSTREL_DISPLAY_NAME "Vostrel 插件安装器")
set(VOSTREL_EXECUTABLE vostrel-installer)
set(VOSTREL_ICON_FILE vostrel-installer.icns)
set(VOSTREL_MACOS_MINIMUM 12.0)
set(VOSTREL_INFO_PLIST ${VOSTREL_GENERATED}/Info.plist)
configure_file(${CMAKE_SOURCE_DIR}/cmake/Info.plist.in ${VOSTREL_INFO_PLIST} @ONLY)

# The icon: png2icns (Debian's icnsutils, Homebrew's libicns) where there is
# one, else the Mac's own sips and iconutil.
set(VOSTREL_ICNS ${CMAKE_BINARY_DIR}/${VOSTREL_ICON_FILE})
set(icon_png ${CMAKE_SOURCE_DIR}/app/resources/vostrel-installer.png)
find_program(PNG2ICNS png2icns)
find_program(ICONUTIL iconutil)
find_program(SIPS sips)
if(PNG2ICNS)
  add_custom_command(OUTPUT ${VOSTREL_ICNS}
    COMMAND ${PNG2ICNS} ${VOSTREL_ICNS} ${icon_png} > /dev/null
    DEPENDS ${icon_png}
    COMMENT "Making ${VOSTREL_ICON_FILE}")
elseif(ICONUTIL AND SIPS)
  set(iconset ${CMAKE_BINARY_DIR}/vostrel-installer.iconset)
  set(resize)
  foreach(entry 16x16:16 16x16@2x:32 32x32:32 32x32@2x:64 128x128:128 128x128@2x:256 256x256:256)
    string(REPLACE ":" ";" entry ${entry})
    list(GET entry 0 name)
    list(GET entry 1 pixels)
    list(APPEND resize COMMAND ${SIPS} -z ${pixels} ${pixels} ${icon_png} --out ${iconset}/icon_${name}.png > /dev/null)
  endforeach()
  add_custom_command(OUTPUT ${VOSTREL_ICNS}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${iconset}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${iconset}
    ${resize}
    COMMAND ${ICONUTIL} -c icns -o ${VOSTREL_ICNS} ${iconset}
    DEPENDS ${icon_png}
    COMMENT "Making ${VOSTREL_ICON_FILE}")
elseif(APPLE)
  message(FATAL_ERROR "The bundle's icon needs png2icns (brew install libicns) or iconutil and sips")
else()
  set(VOSTREL_ICNS "")
endif()
if(VOSTREL_ICNS)
  add_custom_target(vostrel_icns ALL DEPENDS ${VOSTREL_ICNS})
endif()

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
  target_sources(vostrel-installer PRIVATE ${VOSTREL_PAYLOAD_ZIP} ${VOSTREL_ICNS})
  set_source_files_properties(${VOSTREL_PAYLOAD_ZIP} ${VOSTREL_ICNS} PROPERTIES
    MACOSX_PACKAGE_LOCATION Resources GENERATED TRUE)
  add_dependencies(vostrel-installer vostrel_payload vostrel_icns)
endif()

# The macOS compile check runs on any system, so it needs the macOS list of
# sources whatever system this build is for: every .cpp of the program's
# targets, each <piece>-${VOSTREL_SYSTEM}.cpp taken as <piece>-macos.cpp. The
# sources Qt's tools and the payload packer generate are left out: the check
# is about the code in this tree.
set(macos_sources)
foreach(target vostrel vostrel_dialogue vostrel-installer)
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$" OR source MATCHES "^\\$<")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_SOURCE_DIR} NORMALIZE)
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${source} NORMALIZE generated)
    if(generated)
      continue()
    endif()
    string(REGEX REPLACE "-${VOSTREL_SYSTEM}\\.cpp$" "-macos.cpp" source ${source})
    list(APPEND macos_sources ${source})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES macos_sources)

set(check_text "# Written by cmake/macos.cmake for scripts/macos_compile.sh; do not edit.\n")
foreach(name sources warnings includes)
  if(name STREQUAL "sources")
    set(values ${macos_sources})
  elseif(name STREQUAL "warnings")
    set(values ${VOSTREL_WARNINGS})
  else()
    set(values ${CMAKE_SOURCE_DIR} ${VOSTREL_GENERATED})
  endif()
  string(APPEND check_text "${name}=(\n")
  foreach(value IN LISTS values)
    string(APPEND check_text "  '${value}'\n")
  endforeach()
  string(APPEND check_text ")\n")
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/macos/check.sh CONTENT "${check_text}")
