#!/usr/bin/env bash
# The demo plant laid out as run.sh does it, its window started under Xvfb in German and in
# English: the shipped texts hold every key the start reads, so the program's own INI keeps
# its bytes. The window is closed once it is on screen; the texts are read before that.
#   demo_plant_texts.sh <source folder> <program file> <window module>
set -euo pipefail
src=$1
program=$2
module=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
plant=$work/plant
mkdir -p "$plant"
cp -R "$src/examples/plant/." "$plant/"
mkdir -p "$plant/Cfg"
cp "$program" "$module" "$plant/Cfg/"
"$src/scripts/make-demo-db" "$plant/Tarvelquindors" >/dev/null
export TOVAN_SERVICEPACK_LOG="$plant/TovanServicePack.log" PLANT=$plant
ini=$plant/Cfg/Tarvelquindors_Config.ini

fail() { echo "$1" >&2; exit 1; }
[ -s "$ini" ] || fail "the demo plant ships no $ini"

start_window() {
  xvfb-run -a -s "-screen 0 1024x768x24" bash -euo pipefail -c '
    "$PLANT/Cfg/Tarvelquindors_Config" &
    pid=$!
    timeout 60 xdotool search --sync --onlyvisible --name "^Erweiterte Konfiguration Cfg - standalone$" >/dev/null
    kill "$pid"
    wait "$pid" 2>/dev/null || true
  '
}

for language in 1031 1033; do
  sed -i "s/^Language=[0-9]*\r\$/Language=$language\r/" "$ini"
  grep -q "^Language=$language"$'\r'"\$" "$ini" || fail "no Language=$language in $ini"
  cp "$ini" "$work/before.ini"
  start_window
  cmp -s "$work/before.ini" "$ini" || fail "the window start in $language changed $ini: $(diff <(tr -d '\r' < "$work/before.ini") <(tr -d '\r' < "$ini") | head -n 20)"
done
echo "Window starts in German and English left the shipped texts as they were."
