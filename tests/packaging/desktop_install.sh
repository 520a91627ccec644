#!/usr/bin/env bash
# Installs a build into a scratch root under /usr and checks the desktop files
# there: desktop_install.sh BUILD_DIR SOURCE_DIR APP_ID
set -euo pipefail
BUILD=$1
SOURCE=$2
ID=$3
STAGE=$(mktemp -d /tmp/rowsmith-stage.XXXXXX)
trap 'rm -rf "$STAGE"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

DESTDIR=$STAGE cmake --install "$BUILD" --prefix /usr >/dev/null
ROOT=$STAGE/usr
echo "Installed:"
(cd "$STAGE" && find . -type f | sed 's/^\.//' | sort)

expected=(
    bin/rowsmith
    share/applications/$ID.desktop
    share/metainfo/$ID.metainfo.xml
    share/icons/hicolor/scalable/apps/$ID.svg
)
for size in 16 22 24 32 48 64 128 256; do
    expected+=(share/icons/hicolor/${size}x${size}/apps/$ID.png)
done
for f in "${expected[@]}"; do
    [ -f "$ROOT/$f" ] || fail "missing /usr/$f"
done
[ -x "$ROOT/bin/rowsmith" ] || fail "/usr/bin/rowsmith is not executable"
if readelf -d "$ROOT/bin/rowsmith" | grep -Eq 'RPATH|RUNPATH'; then
    fail "the installed program carries a library search path"
fi

# Each PNG is the size its folder says.
for size in 16 22 24 32 48 64 128 256; do
    png=$ROOT/share/icons/hicolor/${size}x${size}/apps/$ID.png
    dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }')
    [ "$dims" = "${size}x${size}" ] || fail "$png is $dims"
done
# The launcher's icon is the window's icon.
cmp -s "$SOURCE/editor/rowsmith.png" "$ROOT/share/icons/hicolor/128x128/apps/$ID.png" ||
    fail "the 128 px theme icon differs from the window icon"

desktop=$ROOT/share/applications/$ID.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate"
field() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(field Name)" = Rowsmith ] || fail "Name is '$(field Name)'"
[ -n "$(field 'Comment\[ja\]')" ] || fail "no Japanese comment"
[ "$(field Exec)" = 'rowsmith %f' ] || fail "Exec is '$(field Exec)'"
[ "$(field Icon)" = $ID ] || fail "Icon is '$(field Icon)'"
[ "$(field MimeType)" = 'text/plain;' ] || fail "MimeType is '$(field MimeType)'"
case "$(field Categories)" in
Utility\;TextEditor\;*) ;;
*) fail "Categories is '$(field Categories)'" ;;
esac
# The window's class, which Qt takes from the application name.
[ "$(field StartupWMClass)" = Rowsmith ] || fail "StartupWMClass is '$(field StartupWMClass)'"

metainfo=$ROOT/share/metainfo/$ID.metainfo.xml
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
appstreamcli validate-tree --no-net "$STAGE" || fail "appstreamcli validate-tree"
grep -q '<description>' "$metainfo" || fail "no description"
grep -q '<screenshot type="default">' "$metainfo" || fail "no screenshot"
grep -q "<launchable type=\"desktop-id\">$ID.desktop</launchable>" "$metainfo" || fail "no launchable"
echo "PASS"
