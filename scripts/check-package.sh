#!/usr/bin/env bash
# Unpacks a built .deb into a temporary folder and checks it the way an installation would use it:
# the program answers --version and --help, the launcher and metadata validate, the icon and the
# program the launcher names are there, and the dependencies came from the binary.
set -euo pipefail
deb=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
fail() { echo "package check: $*" >&2; exit 1; }

version=$(dpkg-deb -f "$deb" Version)
app="$root/usr/bin/bresnova-canteen"
[ -x "$app" ] || fail "no /usr/bin/bresnova-canteen"
[ "$("$app" --version)" = "Bresnova Canteen $version" ] || fail "--version does not print $version"
"$app" --help | grep -q -- "--version" || fail "--help does not list the options"
if "$app" --no-such-option >/dev/null 2>&1; then fail "an unknown option is accepted"; fi

desktop="$root/usr/share/applications/com.bresnova.canteen.desktop"
desktop-file-validate "$desktop"
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -x "$root/usr/bin/$exec_name" ] || fail "the launcher starts $exec_name, which is not installed"
icon=$(sed -n 's/^Icon=//p' "$desktop")
for f in "hicolor/scalable/apps/$icon.svg" "hicolor/256x256/apps/$icon.png"; do
  [ -s "$root/usr/share/icons/$f" ] || fail "icon $f missing"
done
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/com.bresnova.canteen.metainfo.xml" >/dev/null

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libsodium libxlsxwriter libqt6sql6-sqlite qt6-qpa-plugins; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
for pkg in libqt6sql6-psql postgresql-client; do
  grep -q "$pkg" <<<"$recommends" || fail "Recommends lacks $pkg: $recommends"
done
echo "package check: $(basename "$deb") passed"
