#!/usr/bin/env bash
# The Windows program under Wine and Xvfb: an integrated start on the demo plant, the window
# found by its title, then either one check box clicked and OK clicked with the mouse ("click",
# the default) or only the Enter key pressed ("enter": the window opens with the keyboard focus
# on OK); the notice that the machine copy holds no database answered with Enter, then the
# files checked. With a picture path it also takes the picture of the untouched window
# (docs/window-windows.png).
#   end_to_end.sh <Tarvelquindors_Config.exe> <source folder> [click|enter] [picture.png]
# WINEPREFIX names the Wine prefix to use (a new one in a scratch folder when unset).
set -euo pipefail
exe=$(realpath "$1")
src=$(realpath "$2")
how=${3:-click}
picture=${4:+$(realpath -m "$4")}
wine=${TQ_WINE:-/usr/lib/wine/wine64}
wineserver=$(dirname "$wine")/wineserver

work=$(mktemp -d)
own_prefix=""
if [ -z "${WINEPREFIX:-}" ]; then
  own_prefix=yes
  export WINEPREFIX=$work/prefix
fi
export WINEDEBUG=-all
# A first start in a new prefix would offer to install Mono and Gecko: the program needs neither.
export WINEDLLOVERRIDES="mscoree=;mshtml="
cleanup() {
  if [ -n "$own_prefix" ]; then "$wineserver" -k 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Z: is the Linux root under Wine.
windows_path() { echo "Z:$1" | tr / '\\'; }

plant=$work/plant
cp -R "$src/examples/plant" "$plant"
"$src/scripts/make-demo-db" "$plant/Tarvelquindors" >/dev/null
cp "$exe" "$plant/Cfg/Tarvelquindors_Config.exe"
# The configuration tool's file names the demo plant's two machines and a machine copy that
# holds their settings but no preset database yet.
mkdir -p "$plant/copy/parameter"
cp "$plant/parameter/Program.ini" "$plant/copy/parameter/program.ini"
printf '[Common]\r\nNameM1=Filler\r\nNameM2=Capper\r\nNameM3=-\r\nSaveAndRestore=%s\\copy\r\n' \
  "$(windows_path "$plant")" >"$plant/parameter/q5mconfiguration.ini"
export TOVAN_SERVICEPACK_LOG
TOVAN_SERVICEPACK_LOG="$(windows_path "$plant")\\TovanServicePack.log"
export WINE=$wine PLANT=$plant WORK=$work PICTURE=$picture HOW=$how
export LOGFILE
LOGFILE="$(windows_path "$plant")\\R5Arodlog.txt"

xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" bash -euo pipefail -c '
  "$WINE" "$PLANT/Cfg/Tarvelquindors_Config.exe" /EXTERNAL R5AROD /LOGFILE "$LOGFILE" \
    >"$WORK/output.txt" 2>&1 &
  pid=$!
  wid=$(timeout 120 xdotool search --sync --onlyvisible \
    --name "^Erweiterte Konfiguration Cfg - integriert$" | head -n 1)
  if [ -n "$PICTURE" ]; then
    # The pointer away from the boxes, so that none is drawn hot or shows its tooltip.
    xdotool mousemove 1279 1023
    sleep 2
    import -window "$wid" "$PICTURE"
  fi
  if [ "$HOW" = enter ]; then
    # To the window that has the keyboard, as a user types.
    xdotool windowfocus "$wid" key Return
  else
    # The E box of row 1 in the first frame: 1155, 1620 twips, 195 x 300 large, its centre at
    # (83, 118) pixels at 96 dpi.
    xdotool mousemove --window "$wid" 83 118 click 1
    # OK stands at 8400, 7710 twips, 1695 x 855 large: its centre is (616, 542) pixels.
    xdotool mousemove --window "$wid" 616 542 click 1
  fi
  # The OK road says that the machine copy has no database yet; Enter answers the box.
  box=$(timeout 60 xdotool search --sync --onlyvisible --name "^Tarvelquindors_Config$" | head -n 1)
  xdotool windowfocus "$box" key Return
  for _ in $(seq 1 600); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "the program did not end after OK" >&2
    kill "$pid"
    exit 1
  fi
  status=0
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || { echo "exit status $status: $(cat "$WORK/output.txt")" >&2; exit 1; }
'

fail() {
  echo "$1" >&2
  exit 1
}
ini=$(tr -d '\r' <"$plant/parameter/Program.ini")
section() { sed -n "/^\[$1\]\$/,/^\[/p" <<<"$ini"; }
grep -qx 'WithMoreTarvelquindors=false' <<<"$ini" || fail "no WithMoreTarvelquindors in: $ini"
# With the click, row 1 of the first frame went from switch to input; its partner row 2 had no
# output and became input too: switch bit 0 cleared (253 -> 252), input bits 0 and 1 set
# (4 -> 7). With Enter alone the words are written back as read.
expected="Switch1=252 Input1=7"
[ "$how" = enter ] && expected="Switch1=253 Input1=4"
for entry in $expected Output1=8 Switch2=255; do
  section Tarvelquindors1 | grep -qx "$entry" || fail "machine 1 lacks $entry: $ini"
done
# Machine 2's tab was never shown: its words are written back as read from the machine copy.
for entry in Switch1=0 Input1=21845 Output1=43690; do
  section Tarvelquindors2 | grep -qx "$entry" || fail "machine 2 lacks $entry: $ini"
done
grep -q 'S_Prog=1.0.3 - Integrated' "$plant/Tarvelquindors/Tarvelquindors.cfg" || fail "no edit stamp"
records=$(sqlite3 "$plant/Tarvelquindors/Tarvelquindors.mdb" 'SELECT COUNT(*) FROM PRESET_DEFS')
[ "$records" -gt 0 ] || fail "the preset database holds no records"
[ ! -e "$plant/R5Arodlog.txt" ] || fail "errors were logged: $(cat "$plant/R5Arodlog.txt")"
echo "OK road through the native window under Wine wrote the settings, the stamp and the database."
