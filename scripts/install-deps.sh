#!/bin/sh
# Installs every Debian package the build and the tests need. Safe to run twice.
set -e
export DEBIAN_FRONTEND=noninteractive
SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends \
    build-essential cmake pkg-config \
    qtbase5-dev qtbase5-dev-tools libqt5sql5-sqlite \
    libquazip1-qt5-dev libzxing-dev libcpp-httplib-dev libxlsxwriter-dev qtkeychain-qt5-dev \
    libsane-dev libsane1 libpng-dev \
    sqlite3 curl \
    fonts-wqy-microhei fontconfig xdg-utils \
    qttranslations5-l10n
