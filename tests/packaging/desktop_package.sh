#!/usr/bin/env bash
# Builds the Debian package from a build tree, installs it on this machine with
# its dependencies, starts the installed program under Xvfb on a file, and
# removes the package again, also when a step fails:
# desktop_package.sh BUILD_DIR APP_ID
# It changes the machine's installed packages, so it runs only when asked
# (RS_TEST_PACKAGE_INSTALL=1); otherwise, without root, or when a rowsmith
# package is already installed, it exits 77 (skipped).
set -euo pipefail
BUILD=$(cd "$1" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
ID=$2

if [ "${RS_TEST_PACKAGE_INSTALL:-0}" != 1 ]; then
    echo "SKIP: installs a package system-wide; set RS_TEST_PACKAGE_INSTALL=1 to run it"
    exit 77
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    if sudo -n true 2>/dev/null; then
        sudo=(sudo -n)
    else
        echo "SKIP: installing a package needs root or password-less sudo"
        exit 77
    fi
fi

# One package test at a time on this machine, whichever checkout runs it.
exec 9>/tmp/rowsmith-package-test.lock
flock -w 600 9 || { echo "FAIL: another package test holds the lock" >&2; exit 1; }

pkg_present() { dpkg-query -W -f='${Status}' rowsmith 2>/dev/null | grep -qv 'not-installed'; }
if pkg_present; then
    echo "SKIP: a rowsmith package is already installed here; leaving it alone"
    exit 77
fi

OUT=$(mktemp -d /tmp/rowsmith-deb.XXXXXX)
pkg_cleanup() {
    if pkg_present; then
        "${sudo[@]}" dpkg -r rowsmith >/dev/null 2>&1 || echo "WARNING: could not remove the rowsmith package" >&2
    fi
    rm -rf "$OUT"
}
trap pkg_cleanup EXIT

# The package holds what the install rules install: the program and its desktop files.
(cd "$OUT" && cpack --config "$BUILD/CPackConfig.cmake" -G DEB -B "$OUT" >cpack.log 2>&1) || {
    cat "$OUT/cpack.log" >&2
    echo "FAIL: cpack" >&2
    exit 1
}
deb=$(ls "$OUT"/rowsmith_*.deb)
echo "Package: $(basename "$deb")"
dpkg-deb -f "$deb" Package Version Architecture Depends Recommends Suggests
dpkg-deb -c "$deb" | awk '{ print $6 }'
depends=$(dpkg-deb -f "$deb" Depends)
# libxcb1: the prompts write their empty title into their X window themselves;
# libuchardet0: legacy character sets are detected.
for need in libqt6widgets6 libqt6gui6 libqt6core6 libc6 libxcb1 qt6-qpa-plugins libuchardet0; do
    grep -q "\b$need\b" <<<"$depends" || { echo "FAIL: Depends lacks $need" >&2; exit 1; }
done
for font in fonts-ipafont-gothic fonts-noto-color-emoji; do
    grep -q "\b$font\b" <<<"$(dpkg-deb -f "$deb" Recommends)" || {
        echo "FAIL: $font is not recommended" >&2
        exit 1
    }
done

# apt resolves the dependencies the way it would on a fresh machine.
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    -o DPkg::Lock::Timeout=120 "$deb" >"$OUT/apt.log" 2>&1 || {
    cat "$OUT/apt.log" >&2
    echo "FAIL: apt-get install" >&2
    exit 1
}
dpkg-query -W -f='${Status}\n' rowsmith | grep -q 'install ok installed' || {
    echo "FAIL: package not installed" >&2
    exit 1
}
[ -x /usr/bin/rowsmith ] || { echo "FAIL: /usr/bin/rowsmith missing" >&2; exit 1; }
[ -f /usr/share/applications/$ID.desktop ] || { echo "FAIL: desktop file missing" >&2; exit 1; }

# The installed program on a desktop: it opens the file named on its command line.
export E2E_BIN=/usr/bin/rowsmith
. "$HERE/../e2e/lib.sh"
trap 'e2e_cleanup; pkg_cleanup' EXIT
start_x
f=$E2E_TMP/opened.txt
printf 'one\ntwo' >"$f"
start_app "$f"
key ctrl+s
wait_file_bytes "$f" 'one\r\ntwo'

# The window groups with its launcher: its class is the desktop file's StartupWMClass.
wmclass=$(sed -n 's/^StartupWMClass=//p' /usr/share/applications/$ID.desktop)
xprop -id "$MAIN_WID" WM_CLASS | grep -q "\"$wmclass\"" ||
    fail "WM_CLASS is $(xprop -id "$MAIN_WID" WM_CLASS), the launcher expects $wmclass"

# The window's icon is the launcher's icon: the 128 px theme image. Alpha is
# compared everywhere, colour where the pixel is opaque (Qt premultiplies
# on the way, which rounds the colour of translucent pixels).
xprop -id "$MAIN_WID" -notype 32c _NET_WM_ICON | sed 's/^[^=]*= *//' | tr -d ' ' | tr ',' '\n' >"$E2E_TMP/wm-icon.txt"
convert /usr/share/icons/hicolor/128x128/apps/$ID.png -depth 8 rgba:- | od -An -v -tu1 -w4 >"$E2E_TMP/theme-icon.txt"
awk 'NR == FNR { if (FNR > 2) wm[FNR - 2] = $1; else size = size $1 " "; next }
     { n++; a = $4; argb = a * 16777216 + $1 * 65536 + $2 * 256 + $3
       if (!(n in wm)) { bad++; next }
       if (int(wm[n] / 16777216) != a) bad++
       else if (a == 255 && wm[n] != argb) bad++ }
     END { if (size != "128 128 " || n != 128 * 128 || length(wm) != n || bad) exit 1 }' \
    "$E2E_TMP/wm-icon.txt" "$E2E_TMP/theme-icon.txt" || fail "the window icon differs from the theme icon"

e2e_cleanup
trap pkg_cleanup EXIT
"${sudo[@]}" dpkg -r rowsmith >/dev/null
[ ! -e /usr/bin/rowsmith ] || { echo "FAIL: /usr/bin/rowsmith left after removal" >&2; exit 1; }
echo "PASS"
