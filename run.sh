#!/usr/bin/env bash
# Installs what is needed, builds, lays out the demo plant and starts the program in it.
#   ./run.sh [plant-folder]
# With a display the window opens (standalone start); without one the program runs a silent
# start and this script shows what it wrote where.
set -euo pipefail
cd "$(dirname "$0")"
repo=$PWD

scripts/install-deps
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --parallel

plant=${1:-$(mktemp -d)/plant}
mkdir -p "$plant"
plant=$(cd "$plant" && pwd)
cp -R "$repo/examples/plant/." "$plant/"
# The program and its window module (when built) go into the plant's Cfg folder, as a deployment
# puts them; a silent start never loads the module.
cmake --install build --prefix "$plant" >/dev/null
if [ -x "$repo/scripts/make-demo-db" ]; then
  "$repo/scripts/make-demo-db" "$plant/Tarvelquindors"
fi
export TOVAN_SERVICEPACK_LOG="$plant/TovanServicePack.log"

echo "Demo plant: $plant"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Starting the window (standalone)..."
  status=0
  "$plant/Cfg/Tarvelquindors_Config" || status=$?
  echo "Program ended with exit status $status."
  exit 0
fi

echo "No display: silent start (/EXTERNAL SILENT)."
status=0
"$plant/Cfg/Tarvelquindors_Config" /EXTERNAL SILENT || status=$?
echo "Program ended with exit status $status (0 = no failures, 1 = failures were logged, 2 = stopped)."
echo
for f in parameter/Program.ini Tarvelquindors/Tarvelquindors.cfg Cfg/Tarvelquindors_Config.ini \
         R5Arodlog.txt TovanServicePack.log; do
  if [ -f "$plant/$f" ]; then
    echo "--- $plant/$f"
    tr -d '\r' < "$plant/$f" | head -n 40
  fi
done
db="$plant/Tarvelquindors/Tarvelquindors.mdb"
if [ -f "$db" ]; then
  echo "--- $db"
  sqlite3 "$db" "SELECT machine_type, COUNT(*) AS records FROM PRESET_DEFS GROUP BY machine_type;" \
    2>/dev/null || echo "(no preset table in the database yet)"
else
  echo "--- $db: not written (the preset database build is not available yet)"
fi
