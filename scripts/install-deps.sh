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
    libsane-dev libsane1 sane-utils libpng-dev \
    libspng-dev \
    libjpeg62-turbo-dev \
    sqlite3 curl \
    fonts-wqy-microhei fontconfig xdg-utils \
    openssl libssl-dev zlib1g-dev \
    dbus-daemon gnome-keyring libsecret-1-0 \
    xvfb xauth libqt5gui5 libxkbcommon-x11-0 libxcb-icccm4 libxcb-image0 libxcb-keysyms1 \
    libxcb-randr0 libxcb-render-util0 libxcb-shape0 libxcb-xinerama0 libxcb-xkb1 \
    qttranslations5-l10n
