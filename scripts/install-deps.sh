#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need, and the
# extra packages named as arguments (scripts/fuzz.sh asks for its compiler that way).
set -euo pipefail
packages=(
  # build and tests; scdoc turns docs/man/*.scd into the man pages
  build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev scdoc
  # source formatting, checked before every CI build (scripts/format.sh)
  clang-format
  # core libraries
  libusb-1.0-0-dev libcurl4-openssl-dev libsqlite3-dev zlib1g-dev libpcre2-dev libarchive-dev libssl-dev
  # window program
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webchannel-dev libqt6opengl6-dev
  fonts-wqy-microhei
  # peers and tools used at run time and by the tests
  adb python3 xvfb xauth libarchive-tools zip unzip sqlite3 curl
  # public loader tools run against the simulated tablet through the libusb stand-in
  # (tests/flash/libusb_shim_test.cpp, bench/flash/)
  rkflashtool rkdeveloptool
  # driving the window with the mouse for screenshots (tools/screenshots/)
  xdotool
  # desktop integration: link handler registration, and the checks of the installed
  # desktop entry and AppStream metadata
  xdg-utils desktop-file-utils appstream
  # download tests and benchmark (bench/download): a real web server and GNU time
  nginx time
  # flash benchmark (bench/flash/host_work_bench.sh): instructions counted with callgrind
  valgrind
  "$@"
)
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
