#!/usr/bin/env bash
# The Debian package as a person gets it: made by CPack, its menu entry and
# the package checked by desktop-file-validate and lintian, then extracted
# (dpkg -x) and run from a home folder without assets/: the installed face
# images are drawn, Help shows the installed guide, a close with Yes writes
# the settings into the configuration folder, and the next start reads them.
# With Bullet built here (BULLET "built"), the programs carry it inside and
# the package needs no Bullet package.
# Arguments: BUILD_DIR X_CLOSE_WINDOW X_DARK_PIXELS BULLET VERSION (the project's).
set -euo pipefail
build=$1
x_dark_pixels=$3
bullet=$4
version=$5
package_work=$(mktemp -d /tmp/quorvel-package-XXXXXX)
trap 'rm -rf "$package_work"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$package_work" > "$package_work/cpack.log" 2>&1 ||
  { cat "$package_work/cpack.log"; echo "FAIL: cpack made no package" >&2; exit 1; }
deb=$(ls "$package_work"/quorvel_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { echo "FAIL: no quorvel_*.deb in $package_work" >&2; exit 1; }
dpkg -x "$deb" "$package_work/root" || { echo "FAIL: dpkg -x $deb" >&2; exit 1; }

source "$(dirname "$0")/lib.sh" "$package_work/root/usr/bin/quorvel" "$2"
trap 'cleanup; rm -rf "$package_work"' EXIT

# Dark pixels in a rectangle of a window, once the count is above a floor
# (the window may still be drawing); the last count when it never is.
dark_pixels_over() {  # window x y w h floor
  local count=0 i
  for i in $(seq 1 50); do
    count=$("$x_dark_pixels" "$1" "$2" "$3" "$4" "$5") || fail "cannot read the pixels of window $1"
    [ "$count" -gt "$6" ] && break
    sleep 0.1
  done
  echo "$count"
}

# The package and its menu entry.
desktop-file-validate "$package_work/root/usr/share/applications/quorvel.desktop" ||
  fail "the desktop entry is not valid"
dpkg-deb -f "$deb" Depends | grep -q 'libfltk1.3' || fail "the dependencies were not found"
dpkg-deb -f "$deb" Depends | grep -q 'plplot-driver-cairo' || fail "the package lacks the plots' driver"
if [ "$bullet" = built ]; then
  ! dpkg-deb -f "$deb" Depends | grep -q 'libbullet' || fail "the package depends on the system's Bullet"
  ! ldd "$package_work/root/usr/bin/quorvel" | grep -q 'libBullet' || fail "quorvel links the system's Bullet"
fi
if command -v lintian > /dev/null; then
  complaints=$(lintian --no-cfg "$deb" 2>&1 | grep -E '^[EW]: ' || true)
  [ -z "$complaints" ] || fail "lintian: $complaints"
fi
for size in 16 32 48 256; do
  [ -s "$package_work/root/usr/share/icons/hicolor/${size}x${size}/apps/quorvel.png" ] ||
    fail "no ${size} px icon"
done

# The batch runner from the extracted package.
batch="$package_work/root/usr/bin/quorvel-batch"
[ "$("$batch" --version)" = "quorvel-batch $version" ] || fail "quorvel-batch --version"
[ "$("$QUORVEL" --version)" = "quorvel $version" ] || fail "quorvel --version"
"$batch" --rolls 40 --position 0,0,0 --seed 99 --faces "$WORK/faces.txt" > /dev/null ||
  fail "the batch run failed"
[ "$(tr -d '\n' < "$WORK/faces.txt")" = 6632143442132444612155263136652261665523 ] ||
  fail "the batch runner's faces"

# The desktop program, started from an empty home folder.
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/config"
mkdir -p "$HOME"
APP_DIR=$HOME
start_app
pips=$(dark_pixels_over "$MAIN" 262 115 72 72 300)
[ "$pips" -gt 300 ] || fail "the face images were not drawn ($pips dark pixels on the die)"
click_at 238 15  # Help
HELP=$(timeout 10 xdotool search --sync --onlyvisible --name '^Quorvel Help$' | head -1)
[ -n "$HELP" ] || fail "Help did not open"
text=$(dark_pixels_over "$HELP" 10 10 600 480 8000)
[ "$text" -gt 8000 ] || fail "Help does not show the guide ($text dark pixels of text)"
"$X_CLOSE_WINDOW" "$HELP"  # as a close box would: no window manager here
wait_until '! xdotool search --onlyvisible --name "^Quorvel Help$" > /dev/null' ||
  fail "Help did not close"
type_into 119 82 "4.5"
close_with_yes
settings="$XDG_CONFIG_HOME/quorvel/settings.txt"
grep -q '^XPOS : 4.500000$' "$settings" || fail "the settings were not written to $settings"
[ -f "$XDG_CONFIG_HOME/quorvel/gsettings.txt" ] || fail "the view settings were not written"
[ ! -e "$HOME/assets" ] || fail "an assets folder was made in the home folder"

# The next start reads them: closed again without a change, they stay.
start_app
close_with_yes "the second close"
grep -q '^XPOS : 4.500000$' "$settings" || fail "the next start did not read $settings"
echo "PASS"
