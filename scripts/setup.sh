#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Safe to run again: packages already present are skipped.
set -euo pipefail

packages=(
  # build tools
  build-essential cmake ninja-build ccache pkg-config git
  # the sanitizer and fuzz builds (scripts/check.sh)
  clang-14 libclang-rt-14-dev llvm-14
  # Qt 5.15
  qtbase5-dev qtbase5-dev-tools libqt5serialport5-dev libqt5svg5-dev
  qttools5-dev qttools5-dev-tools qttranslations5-l10n
  # Apache Thrift (the C++ headers need Boost)
  libthrift-dev thrift-compiler libboost-dev
  # test peers and helpers
  python3 python3-thrift python3-pyftpdlib socat iproute2 iputils-ping
  util-linux procps curl xvfb x11-apps xdotool xdg-utils
  # a font with Chinese glyphs for the Chinese translation
  fonts-wqy-microhei fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}"
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
