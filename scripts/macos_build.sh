#!/usr/bin/env bash
# The macOS build, on a Mac, in one place: docs/macos.md tells these steps
# and .github/workflows/macos.yml runs them, each by its name.
#
# usage: scripts/macos_build.sh [step...]
#   tools      Homebrew's Ninja, pkgconf and the tests' libraries (GoogleTest,
#              Google Benchmark, libplist); CMake too when there is none
#   qt         Qt from the Qt Company (universal, arm64 and x86_64), installed
#              with aqtinstall in a virtual environment of its own
#   test       the tests, for this Mac's architecture (preset macos-test), the
#              macOS halves compiled beside the real framework headers
#   bundle     the universal bundle (preset macos), Qt's frameworks put in by
#              macdeployqt, signed, checked and run in its self-test;
#              notarised and stapled when a notary profile is given
#   dmg        the disk image made by CPack from that bundle, signed,
#              notarised and stapled as the bundle was
#   check-dmg  the .dmg mounted read-only: the signature of the application
#              in it checked, and that application's self-test run
# Without a step: qt bundle dmg check-dmg.
#
# Environment:
#   VOSTREL_QT_PREFIX       where Qt is installed (default ~/Qt); QT_ROOT_DIR,
#                           when set, names an installed Qt instead
#   VOSTREL_SIGN_IDENTITY   a "Developer ID Application: ..." identity in the
#                           keychain; unset, the bundle is signed ad hoc (-),
#                           which runs where it was built and is checked the
#                           same way, but which Gatekeeper refuses elsewhere
#   VOSTREL_NOTARY_PROFILE  a notarytool keychain profile (xcrun notarytool
#                           store-credentials); needs the identity
#
# Needs Xcode 15 or later (Qt 6.9 builds with the macOS 14 SDK or later),
# Python 3 and Homebrew. What is built runs on macOS 12 and later. The
# workflow pins Xcode (DEVELOPER_DIR) and the Python that runs aqtinstall;
# docs/macos.md gives the versions and where each fact comes from.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/retry_busy.sh

# The versions, stated here once. Qt 6.9 still supports macOS 12 (from 6.10
# on, Qt needs macOS 13), and from 6.9.2 on it no longer links the AGL
# framework, which the macOS 26 SDK removed (QTBUG-137687); the 6.8 releases
# with that fix are not open source. 6.9.3 is the newest 6.9 release.
qt_version=6.9.3
aqtinstall_version=3.3.0

fail() { echo "macos build: $*" >&2; exit 1; }
[[ $(uname -s) == Darwin ]] || fail "this is the build on a Mac; on Linux, scripts/macos_compile.sh checks the macOS halves"

qt_prefix=${VOSTREL_QT_PREFIX:-$HOME/Qt}
export QT_ROOT_DIR=${QT_ROOT_DIR:-$qt_prefix/$qt_version/macos}  # the presets find Qt there
identity=${VOSTREL_SIGN_IDENTITY:-}
profile=${VOSTREL_NOTARY_PROFILE:-}
[[ -z $profile || -n $identity ]] || fail "notarisation needs a Developer ID: set VOSTREL_SIGN_IDENTITY too"
build="build-macos"
app=$build/vostrel-installer.app
package=$build/package

step_tools() {
  command -v brew >/dev/null || fail "Homebrew is missing (https://brew.sh)"
  local formulae=(ninja pkgconf googletest google-benchmark libplist)
  command -v cmake >/dev/null || formulae+=(cmake)
  brew install "${formulae[@]}"
}

step_qt() {
  if [[ -x $QT_ROOT_DIR/bin/macdeployqt ]]; then
    echo "macos build: Qt is in $QT_ROOT_DIR"
    return
  fi
  # A virtual environment of aqtinstall's own: Homebrew's Python refuses
  # packages in its own environment ("externally-managed-environment").
  local venv=$qt_prefix/aqtinstall-$aqtinstall_version
  echo "macos build: aqtinstall $aqtinstall_version with $(python3 --version)"
  [[ -x $venv/bin/python ]] || python3 -m venv "$venv"
  "$venv/bin/python" -m pip install --disable-pip-version-check --quiet "aqtinstall==$aqtinstall_version"
  "$venv/bin/python" -m aqt install-qt mac desktop "$qt_version" clang_64 --outputdir "$qt_prefix"
  [[ -x $QT_ROOT_DIR/bin/macdeployqt ]] || fail "aqtinstall put no Qt at $QT_ROOT_DIR"
}

step_test() {
  echo "macos build: $(xcodebuild -version | head -n 1), macOS SDK $(xcrun --show-sdk-version)"
  cmake --workflow --preset macos-test
}

# notarise FILE: submits FILE (a .dmg, or a bundle sent as a ZIP archive) to
# Apple's notary service, waits for its verdict and staples the ticket to it.
notarise() {
  local file=$1 upload=$1
  if [[ -d $file ]]; then
    upload=$build/$(basename "$file").zip
    ditto -c -k --keepParent "$file" "$upload"
  fi
  xcrun notarytool submit "$upload" --keychain-profile "$profile" --wait
  xcrun stapler staple "$file"
  xcrun stapler validate "$file"
}

step_bundle() {
  cmake --workflow --preset macos
  # Qt's frameworks and plug-ins go in, and then everything is signed: the
  # frameworks and plug-ins first, the bundle last. Ad hoc without a
  # Developer ID; with one, with the hardened runtime and a secure time stamp,
  # as notarisation requires. Nothing changes the bundle after this: the
  # executable already has the run path it ships with (VOSTREL_MACOS_RELEASE
  # in the preset), so neither cmake --install nor CPack rewrites it.
  local sign=(codesign --force --sign -)
  if [[ -n $identity ]]; then
    "$QT_ROOT_DIR/bin/macdeployqt" "$app" -libpath="$QT_ROOT_DIR/lib" -sign-for-notarization="$identity"
    sign=(codesign --force --sign "$identity" --options runtime --timestamp)
  else
    "$QT_ROOT_DIR/bin/macdeployqt" "$app" -libpath="$QT_ROOT_DIR/lib" -codesign=-
  fi
  # macdeployqt signs every binary it put in; each framework is then sealed
  # as a bundle of its own (some macdeployqt releases leave that out), and
  # the application last, around all of them.
  local framework
  for framework in "$app"/Contents/Frameworks/*.framework; do
    [[ -d $framework ]] && "${sign[@]}" "$framework"
  done
  "${sign[@]}" "$app"
  codesign --verify --deep --strict --verbose=2 "$app"
  local executable=$app/Contents/MacOS/vostrel-installer archs
  archs=$(lipo -archs "$executable")
  [[ " $archs " == *" arm64 "* && " $archs " == *" x86_64 "* ]] || fail "$executable is \"$archs\", not arm64 and x86_64"
  otool -L "$executable"
  VOSTREL_BUILD=$build scripts/selftest.sh
  if [[ -n $profile ]]; then notarise "$app"; fi
}

# The one .dmg CPack made.
disk_image() {
  local images=("$package"/*.dmg)
  [[ ${#images[@]} == 1 && -f ${images[0]} ]] || fail "expected one .dmg in $package, found: ${images[*]}"
  printf '%s\n' "${images[0]}"
}

step_dmg() {
  [[ -d $app ]] || fail "$app is missing: run the bundle step first"
  # hdiutil, which CPack runs, fails now and then with "Resource busy" on
  # GitHub's hosted Macs: that, and only that, is tried again, three times
  # at most.
  rm -rf "$package"
  retry_when_busy 3 cpack --config "$build/CPackConfig.cmake" -B "$package" ||
    fail "cpack could not make the disk image"
  local image
  image=$(disk_image)
  if [[ -n $identity ]]; then
    codesign --sign "$identity" --timestamp "$image"
    codesign --verify --strict --verbose=2 "$image"
  fi
  if [[ -n $profile ]]; then notarise "$image"; fi
  echo "macos build: $image"
}

step_check_dmg() {
  local image mount
  image=$(disk_image)
  mount=$(mktemp -d "${TMPDIR:-/tmp}/vostrel-dmg-XXXXXX")
  hdiutil attach -nobrowse -readonly -noautoopen -mountpoint "$mount" "$image" >/dev/null
  # shellcheck disable=SC2064  # the paths are fixed now
  trap "hdiutil detach -quiet '$mount' || hdiutil detach -force -quiet '$mount'; rmdir '$mount'" EXIT
  local shipped=$mount/vostrel-installer.app
  [[ -d $shipped ]] || fail "$image holds no vostrel-installer.app"
  codesign --verify --deep --strict --verbose=2 "$shipped"
  # The name Finder, the Dock and Launchpad show, as the system reads it from
  # the bundle for this user's first language, against what Finder's rule
  # says it must show (cmake/finder_name.py): the localized name, never the
  # bare file name.
  local language wanted shown
  language=$(osascript -l JavaScript -e 'ObjC.import("Foundation"); $.NSLocale.preferredLanguages.objectAtIndex(0).js')
  wanted=$(python3 cmake/finder_name.py "$shipped" "$language")
  [[ $wanted != vostrel-installer ]] || fail "by Finder's rule, $shipped is shown by its file name"
  shown=$(osascript -l JavaScript -e 'function run(argv) {
    ObjC.import("Foundation");
    return $.NSFileManager.defaultManager.displayNameAtPath(argv[0]).js;
  }' "$shipped")
  [[ $shown == "$wanted" ]] || fail "the system shows $shipped as \"$shown\" to a user of $language, not \"$wanted\""
  echo "macos build: shown as \"$shown\" to a user of $language"
  if [[ -n $profile ]]; then
    spctl --assess --type execute --verbose=2 "$shipped"
  fi
  # The application as a user starts it from the disk image, against a fresh
  # fixture folder made by this build's fixture maker.
  VOSTREL_BUILD=$build VOSTREL_INSTALLER=$shipped/Contents/MacOS/vostrel-installer scripts/selftest.sh
}

steps=("$@")
((${#steps[@]})) || steps=(qt bundle dmg check-dmg)
for step in "${steps[@]}"; do
  case $step in
    tools | qt | test | bundle | dmg) "step_$step" ;;
    check-dmg) step_check_dmg ;;
    *) fail "no step \"$step\" (tools, qt, test, bundle, dmg, check-dmg)" ;;
  esac
done
