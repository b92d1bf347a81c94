#!/usr/bin/env bash
# Runs a command in a private network namespace that has only loopback, so that nothing a
# test does can reach another host. As root a plain namespace; otherwise a user namespace.
set -euo pipefail
if [ "${ROXU_IN_NETNS:-}" = 1 ]; then exec "$@"; fi
if [ "$(id -u)" -eq 0 ]; then flags=(-n); else flags=(-r -n); fi
exec unshare "${flags[@]}" env ROXU_IN_NETNS=1 bash -c 'ip link set lo up && exec "$@"' netns "$@"
