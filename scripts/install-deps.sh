#!/usr/bin/env bash
# Installs, with apt-get, every Debian package that building, testing and
# running the system need, and only those that are missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache lld pkg-config clang-format
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-charts-dev libqt6opengl6-dev qt6-webengine-dev qt6-translations-l10n libgl-dev libxkbcommon-dev
  zlib1g-dev libcurl4-openssl-dev libzip-dev libxlsxwriter-dev libpugixml-dev libgmime-3.0-dev libxml2-dev libxml2-utils
  libicu-dev libfmt-dev libsqlite3-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-noto-cjk xvfb xauth
  python3 python3-dbf python3-dbfread python3-olefile python3-docx python3-openpyxl python3-xlwt python3-lxml python3-networkx libdbd-xbase-perl unzip zip
  poppler-utils locales unrtf
  python3-pyftpdlib python3-openssl python3-aiosmtpd dovecot-pop3d openssl
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
