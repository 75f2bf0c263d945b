#!/usr/bin/env bash
# Installs the Debian packages the program and its tests need; quiet when nothing is missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config lld
  qt6-base-dev qt6-base-private-dev libqt6sql6-sqlite qt6-pdf-dev
  libxlsxwriter-dev libsodium-dev libsqlite3-dev libquazip1-qt6-dev zlib1g-dev libfontconfig-dev
  fonts-noto-core fonts-noto-color-emoji fonts-material-design-icons-iconfont
  poppler-utils libbenchmark-dev
  postgresql-15 postgresql-common libqt6sql6-psql libpq-dev
  xvfb xauth imagemagick
  dpkg-dev file desktop-file-utils appstream
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
