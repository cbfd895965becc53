# PCRE2 for the macOS bundle, built from its pinned release archive for the
# bundle's architectures and minimum system (CMAKE_OSX_ARCHITECTURES,
# CMAKE_OSX_DEPLOYMENT_TARGET), static and with the JIT, so that the bundle
# carries no PCRE2 of its own. Linux uses Debian's.
#
# The same pinned archive is what the macOS link check compiles here
# (scripts/macos_compile.sh reads these three lines), so the pin is stated
# once.
set(VOSTREL_PCRE2_VERSION 10.42)
set(VOSTREL_PCRE2_SHA256 c33b418e3b936ee3153de2c61cc638e7e4fe3156022a5c77d0711bcbb9d64f1f)
set(VOSTREL_PCRE2_URL https://github.com/PCRE2Project/pcre2/releases/download/pcre2-${VOSTREL_PCRE2_VERSION}/pcre2-${VOSTREL_PCRE2_VERSION}.tar.gz)

if(NOT APPLE)
  return()
endif()

include(FetchContent)
set(PCRE2_BUILD_PCRE2_8 ON CACHE BOOL "" FORCE)
set(PCRE2_BUILD_PCRE2_16 OFF CACHE BOOL "" FORCE)
set(PCRE2_BUILD_PCRE2_32 OFF CACHE BOOL "" FORCE)
set(PCRE2_SUPPORT_JIT ON CACHE BOOL "" FORCE)
set(PCRE2_SUPPORT_UNICODE ON CACHE BOOL "" FORCE)
set(PCRE2_BUILD_PCRE2GREP OFF CACHE BOOL "" FORCE)
set(PCRE2_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(PCRE2_SHOW_REPORT OFF CACHE BOOL "" FORCE)
set(BUILD_STATIC_LIBS ON CACHE BOOL "" FORCE)
set(BUILD_SHARED_LIBS OFF CACHE BOOL "" FORCE)
# PCRE2 10.42 asks for CMake 3.1, which CMake 4 no longer accepts as a policy
# level; its build is sound under 3.5's rules.
set(CMAKE_POLICY_VERSION_MINIMUM 3.5)
FetchContent_Declare(pcre2
  URL ${VOSTREL_PCRE2_URL}
  URL_HASH SHA256=${VOSTREL_PCRE2_SHA256}
  DOWNLOAD_EXTRACT_TIMESTAMP TRUE)
# Its C sources compile with their own flags: the product's warnings and
# -Werror are not theirs to meet.
get_directory_property(vostrel_options COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
FetchContent_MakeAvailable(pcre2)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${vostrel_options}")
# Only what the program links is built, and nothing of PCRE2 (headers, its
# library, man pages) is installed beside the bundle or put into the .dmg.
set_property(DIRECTORY ${pcre2_SOURCE_DIR} PROPERTY EXCLUDE_FROM_ALL TRUE)
unset(CMAKE_POLICY_VERSION_MINIMUM)

add_library(vostrel_pcre2 INTERFACE)
target_link_libraries(vostrel_pcre2 INTERFACE pcre2-8-static)
