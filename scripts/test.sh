#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test inside a fresh network namespace
# that has only loopback up, so nothing a test sends can leave this machine.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh
build_dir="${BUILD_DIR:-build}"
jobs="$(nproc)"
if [ "$(id -u)" -eq 0 ]; then
  isolate=(unshare --net --)
else
  isolate=(unshare --map-root-user --net --)
fi
exec "${isolate[@]}" sh -c 'ip link set lo up && exec ctest --test-dir "$1" --output-on-failure -j "$2"' test "$build_dir" "$jobs"
