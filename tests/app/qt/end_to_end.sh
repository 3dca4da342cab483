#!/usr/bin/env bash
# The real program with its window module under Xvfb: an integrated start on a fixture plant,
# the window found by its title, OK pressed, then the files checked. OK is pressed with the
# mouse where it stands ("click", the default) or with the Enter key ("enter"): the window
# opens with the keyboard focus on OK.
#   end_to_end.sh <program file> <window module> [click|enter]
set -euo pipefail
program=$1
module=$2
how=${3:-click}

plant=$(mktemp -d)
trap 'rm -rf "$plant"' EXIT
mkdir -p "$plant/Cfg" "$plant/parameter" "$plant/Tarvelquindors" "$plant/copy/parameter"
cp "$program" "$module" "$plant/Cfg/"
printf '[Common]\r\nNameM1=Filler\r\nNameM2=Capper\r\nNameM3=-\r\nSaveAndRestore=%s/copy\r\n' \
  "$plant" > "$plant/parameter/q5mconfiguration.ini"
printf '[Project]\r\nValidMachines=ALL\r\n' > "$plant/Tarvelquindors/Tarvelquindors.cfg"
printf '[Project]\r\n' > "$plant/parameter/Program.ini"
# The machine copy holds the settings an integrated start takes over.
printf '[Tarvelquindors1]\r\nSwitch1=253\r\nInput1=4\r\nOutput1=8\r\n[Tarvelquindors2]\r\nSwitch2=7\r\n' \
  > "$plant/copy/parameter/program.ini"
export TOVAN_SERVICEPACK_LOG="$plant/TovanServicePack.log"
export PLANT=$plant HOW=$how

xvfb-run -a -s "-screen 0 1280x1024x24" bash -euo pipefail -c '
  "$PLANT/Cfg/Tarvelquindors_Config" /EXTERNAL R5AROD /LOGFILE "$PLANT/R5Arodlog.txt" &
  pid=$!
  wid=$(timeout 60 xdotool search --sync --onlyvisible --name "^Erweiterte Konfiguration Cfg - integriert$" | head -n 1)
  if [ "$HOW" = enter ]; then
    # To the window that has the keyboard, as a user types.
    xdotool key Return
  else
    # OK stands at 8400, 7710 twips, 1695 x 855 large: its centre is (616, 542) pixels.
    xdotool mousemove --window "$wid" 616 542 click 1
  fi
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
  [ "$status" -eq 0 ] || { echo "exit status $status" >&2; exit 1; }
'

fail() { echo "$1" >&2; exit 1; }
ini=$(tr -d '\r' < "$plant/parameter/Program.ini")
grep -qx 'WithMoreTarvelquindors=false' <<<"$ini" || fail "no WithMoreTarvelquindors in: $ini"
grep -A3 -x '\[Tarvelquindors1\]' <<<"$ini" | grep -qx 'Switch1=253' || fail "machine 1 not written: $ini"
grep -qx 'Input1=4' <<<"$ini" || fail "Input1 not written: $ini"
grep -qx 'Output1=8' <<<"$ini" || fail "Output1 not written: $ini"
# Machine 2's tab was never shown: its words are written back as read.
sed -n '/^\[Tarvelquindors2\]$/,/^\[/p' <<<"$ini" | grep -qx 'Switch2=7' || fail "machine 2 not written: $ini"
grep -q 'S_Prog=1.0.3 - Integrated' "$plant/Tarvelquindors/Tarvelquindors.cfg" || fail "no edit stamp"
[ ! -e "$plant/R5Arodlog.txt" ] || fail "errors were logged: $(cat "$plant/R5Arodlog.txt")"
echo "OK road through the real window wrote the settings and the stamp."
