#!/usr/bin/env bash
# Runs a Windows test program as one process under Wine on a virtual X server (a Wine start
# costs a second or more, so never one process per test case).
#   under_wine_and_xvfb.sh <program.exe> [arguments...]
# WINEPREFIX names the Wine prefix to use (a new one in a scratch folder when unset).
set -euo pipefail
wine=${TQ_WINE:-/usr/lib/wine/wine64}
own=""
if [ -z "${WINEPREFIX:-}" ]; then
  own=$(mktemp -d)
  export WINEPREFIX=$own/prefix
fi
# A first start in a new prefix would offer to install Mono and Gecko: no test needs either.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
status=0
xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" "$wine" "$@" || status=$?
if [ -n "$own" ]; then
  "$(dirname "$wine")/wineserver" -k 2>/dev/null || true
  rm -rf "$own"
fi
exit "$status"
