#!/usr/bin/env bash
# wine-run.sh PREFIX PROGRAM [ARGS...]: runs a cross-built Windows program under 32-bit Wine,
# in the given prefix (the build's own). The prefix, a persistent wineserver and Wine's
# helper services are started once, under a lock, with their output sent away: started by a
# test instead, they would inherit and hold the test runner's pipes open.
set -euo pipefail
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="$1"
shift
mkdir -p "$(dirname "$WINEPREFIX")"
stamp="$WINEPREFIX.server"
(
  flock -x 9
  pid=$(cat "$stamp" 2>/dev/null || true)
  if [ -z "$pid" ] || ! kill -0 "$pid" 2>/dev/null; then
    wineserver -p </dev/null >/dev/null 2>&1 9>&- || true
    wineboot --init </dev/null >/dev/null 2>&1 9>&- || true
    pgrep -n -f "wineserver" >"$stamp" || true
  fi
) 9>"$WINEPREFIX.lock"
exec wine "$@"
