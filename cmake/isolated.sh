#!/bin/sh
# Runs a command in a fresh network namespace that has only loopback up, so nothing it
# sends can leave this machine. Without the rights to make one the command does not run.
if [ "$(id -u)" -eq 0 ]; then
  exec unshare --net -- sh -c 'ip link set lo up && exec "$@"' isolated "$@"
fi
exec unshare --map-root-user --net -- sh -c 'ip link set lo up && exec "$@"' isolated "$@"
