#!/usr/bin/env bash
# Installs every Debian package that the build, the program and the tests need.
# Safe to run again: when everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
    g++ make cmake pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev libglx-dev libopengl-dev
    libsqlite3-dev libicu-dev libxlsxwriter-dev zlib1g-dev libzip-dev libfreexl-dev
    qt6-translations-l10n libqt6svg6 python3-xlrd python3-openpyxl
    fonts-wqy-microhei
    poppler-utils
    xvfb xauth
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
