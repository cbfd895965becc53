#!/usr/bin/env bash
# Proves the installed layout from the package itself: takes the .deb built
# from the build tree (cmake/package_build.sh, the test package_build), checks
# what it holds and depends on, installs it with dpkg into
# a private root (unpacks it there where dpkg cannot run), runs the self-test
# mode of the program found there, and runs its menu entry's command as a user
# would: on a display of its own, against a home with Blender's Linux folder
# ~/.config/blender/5.2, the boxes answered with key presses; the real Blender
# then loads the add-on from where it landed.
#
# usage: packaging_test.sh <the .deb> <fixture maker> <payload in the build tree> [check script]
set -euo pipefail
deb=$1
make_fixtures=$2
payload=$3
check=${4:-$(dirname "$0")/../addon/blender_check.py}

work=$(mktemp -d "${TMPDIR:-/tmp}/vostrel-deb-XXXXXX")
xvfb=
cleanup() {
  [[ -z $xvfb ]] || { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; } || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "package test: $*" >&2; exit 1; }

[[ -f $deb ]] || fail "there is no package $deb"

field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == vostrel-installer ]] || fail "package name is '$(field Package)'"
[[ $(field Version) == 0.3.0-1 ]] || fail "version is '$(field Version)'"
depends=$(field Depends)
for needed in 'libarchive-tools' 'fonts-wqy-microhei | fonts-noto-cjk' 'libqt6widgets6' 'libqt6gui6' \
              'libplist' 'libpcre2-8' 'libssl3'; do
  [[ $depends == *"$needed"* ]] || fail "Depends lacks '$needed': $depends"
done

# dpkg's own installation, into a root of the test's with its own package
# database: what the package's data, modes and owners become.
# The description says what the program does on Linux: where it looks, and
# the command line.
description=$(field Description)
# shellcheck disable=SC2088  # the words the description must hold, not a path
for said in '~/.config/blender' 'Flatpak' 'Snap' '--list' '--install VERSION'; do
  [[ $description == *"$said"* ]] || fail "the description does not mention $said: $description"
done

root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
if ! dpkg --root="$root" --log=/dev/null --force-depends --force-not-root --force-script-chrootless \
       -i "$deb" >"$work/dpkg.log" 2>&1; then
  # Not root: dpkg cannot give the files to root; the same files, unpacked.
  [[ $(id -u) -ne 0 ]] || { cat "$work/dpkg.log" >&2; fail "dpkg could not install the package"; }
  dpkg-deb -x "$deb" "$root"
fi
[[ $(id -u) -ne 0 ]] || dpkg --root="$root" -s vostrel-installer | grep -qx 'Status: install ok installed' ||
  fail "dpkg does not hold the package as installed"
for file in usr/bin/vostrel-installer usr/share/vostrel-installer/Vostrel-0.3.0.zip \
            usr/share/applications/vostrel-installer.desktop \
            usr/share/icons/hicolor/256x256/apps/vostrel-installer.png \
            usr/share/man/man1/vostrel-installer.1.gz \
            usr/share/doc/vostrel-installer/copyright usr/share/doc/vostrel-installer/changelog.Debian.gz; do
  [[ -f $root/$file ]] || fail "the package lacks $file"
done
[[ -x $root/usr/bin/vostrel-installer ]] || fail "the program is not executable"
# The manual page tells what the packaged program's --help and --version do
# (roff writes a minus as \-), and the copyright file names the licence.
manual=$(gzip -dc "$root/usr/share/man/man1/vostrel-installer.1.gz" | sed 's/\\-/-/g')
for said in '.TH VOSTREL-INSTALLER "1"' '--self-test --fixtures FOLDER' '\fB--install\fR VERSION' \
            "$("$root/usr/bin/vostrel-installer" --version | sed -n 3p)"; do
  [[ $manual == *"$said"* ]] || fail "the manual page does not say: $said"
done
grep -qx 'License: GPL-3+' "$root/usr/share/doc/vostrel-installer/copyright" ||
  fail "the copyright file names no GPL-3+ licence"
cmp -s "$root/usr/share/vostrel-installer/Vostrel-0.3.0.zip" "$payload" || fail "the packaged payload differs from the build's"
"$(dirname "$0")/desktop_entry_test.sh" "$root/usr/share/applications/vostrel-installer.desktop" ||
  fail "the packaged desktop entry is not valid"

mkdir "$work/fixtures"
"$make_fixtures" "$work/fixtures" >"$work/fixtures.log" 2>&1 ||
  { cat "$work/fixtures.log" >&2; fail "the fixture maker failed"; }

status=0
"$root/usr/bin/vostrel-installer" --self-test --fixtures "$work/fixtures" >"$work/out.txt" 2>"$work/err.txt" || status=$?
cat "$work/out.txt"
cat "$work/err.txt" >&2
[[ $status -eq 0 ]] || fail "the packaged self-test ended with status $status"
[[ $(tail -n 1 "$work/out.txt") == "ALL TESTS PASSED" ]] || fail "no ALL TESTS PASSED verdict"

# The packaged program finds its payload from where the package put it.
"$(dirname "$0")/../testsupport/with_xvfb.sh" "$(dirname "$0")/../app/gui_e2e_test.sh" "$root/usr/bin/vostrel-installer" ||
  fail "the packaged installer dialogue did not install the add-on"
# The menu entry's command, as the desktop starts it, on a display of this
# test's own (Xvfb picks a free number and says which), against a home with
# Blender's Linux folder for 5.2; Enter takes each box's default: 5.2, the
# confirmation, OK.
entry=$root/usr/share/applications/vostrel-installer.desktop
command=$(sed -n 's/^Exec=//p' "$entry")
[[ -n $command ]] || fail "the menu entry names no command"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
display=:$(head -n 1 "$work/display")

home=$work/home
version=$home/.config/blender/5.2
mkdir -p "$version"
env -u BLENDER_USER_SCRIPTS -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u WAYLAND_DISPLAY HOME="$home" DISPLAY="$display" \
  QT_QPA_PLATFORM=xcb PATH="$root/usr/bin:$PATH" sh -c "$command" >"$work/menu.out" 2>"$work/menu.err" &
program=$!
tries=0
while kill -0 "$program" 2>/dev/null; do
  ((++tries <= 200)) || { kill "$program"; fail "the menu entry's program did not end; stderr: $(cat "$work/menu.err")"; }
  sleep 0.3
  DISPLAY=$display xdotool key Return 2>/dev/null || true
done
wait "$program" || fail "the menu entry's program ended with status $?: $(cat "$work/menu.err")"
addon=$version/scripts/addons/vostrel
[[ -f $addon/__init__.py ]] || fail "the menu entry did not install into $addon: $(cat "$work/menu.err")"
cmp -s <(cd "$addon" && find . -type f | sort) <(bsdtar -tf "$payload" | grep -v '/$' | sed 's|^vostrel/|./|' | sort) ||
  fail "what landed in $addon is not the payload's files"

# The real Blender on that folder, as a user would start it on it: once, the
# check script (enable, inspect, disable) and then the question where the
# add-on it enables comes from.
HOME="$home" BLENDER_USER_RESOURCES="$version" /usr/bin/blender -b --factory-startup --python-exit-code 1 \
  --python "$check" \
  --python-expr 'import addon_utils; print("add-on from", addon_utils.enable("vostrel").__file__)' \
  >"$work/blender.log" 2>&1 ||
  { tail -n 30 "$work/blender.log" >&2; fail "Blender could not load and enable the add-on from $addon"; }
grep -qxF "add-on from $addon/__init__.py" "$work/blender.log" ||
  fail "Blender took the add-on from elsewhere: $(grep 'add-on from' "$work/blender.log")"
echo "package test: $(basename "$deb") installs a program whose self-test passes, whose dialogue installs, and whose menu entry puts the add-on where Blender loads it"
