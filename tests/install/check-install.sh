#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that a desktop sees a proper program:
# the executable runs from there, the desktop entry handles irc:// and ircs:// links, the icon
# is in every hicolor size and the entry and AppStream file pass their validators.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

app=org.nimbal.Nimbal
desktop=$prefix/share/applications/$app.desktop
metainfo=$prefix/share/metainfo/$app.metainfo.xml
for f in "$prefix/bin/nimbal" "$desktop" "$metainfo" "$prefix/share/doc/nimbal/nimbal-headless.service"; do
  [ -s "$f" ] || fail "not installed: ${f#$prefix/}"
done
[ -x "$prefix/bin/nimbal" ] || fail "bin/nimbal is not executable"
# The modules, loaded at the first sound and the first print from the library folder beside bin/.
for module in media print; do
  compgen -G "$prefix/lib*/nimbal/libnimbal_$module.so" >/dev/null || fail "the $module module is not installed"
done

for size in 16 22 24 32 48 64 128 256 512; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$app.png
  [ -s "$icon" ] || fail "no ${size}x${size} icon"
  # The PNG header holds width and height as big-endian words at bytes 16 and 20.
  read -r w h < <(od -An -tu1 -j16 -N8 "$icon" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "${size}x${size} icon is ${w}x${h}"
done

grep -qx 'MimeType=x-scheme-handler/irc;x-scheme-handler/ircs;' "$desktop" || fail "desktop entry does not handle irc:// and ircs://"
grep -qx 'Exec=nimbal %U' "$desktop" || fail "desktop entry does not pass links to the program"
grep -qx "Icon=$app" "$desktop" || fail "desktop entry names another icon"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --explain "$metainfo" || fail "appstreamcli validate"

# The installed program is the one built, and runs from its new place.
version=$("$prefix/bin/nimbal" --version)
[[ $version == *"$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo")"* ]] || fail "installed program says '$version'"
echo "installed and valid"
