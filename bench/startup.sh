#!/usr/bin/env bash
# Runs the start-up benchmark inside a fresh network namespace: the program is started, and
# nothing it might send may leave this machine.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${BUILD_DIR:-build}"
if [ "$(id -u)" -eq 0 ]; then
  isolate=(unshare --net --)
else
  isolate=(unshare --map-root-user --net --)
fi
exec "${isolate[@]}" sh -c 'ip link set lo up && exec "$@"' startup "$build_dir/bench/bench_startup" "$@"
