#!/usr/bin/env bash
# The Windows program's silent start end to end under Wine, on a copy of the demo plant in a
# folder with non-ASCII letters: exit status 0 and every file written. When the Linux program
# is given, the same start of it on another copy must leave the same bytes in Program.ini, the
# program's own INI and the component configuration (its edit stamp aside, which encodes the
# process environment), and the same preset database contents.
#   silent_start.sh <repository> <Windows program> [Linux program]
set -euo pipefail
repo=$1
exe=$2
linux=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# A fresh demo plant with its template database and the program in its Cfg folder.
plant() {
  local dir=$1 program=$2 name=$3
  mkdir -p "$dir"
  cp -R "$repo/examples/plant/." "$dir/"
  "$repo/scripts/make-demo-db" "$dir/Tarvelquindors" >/dev/null
  cp "$program" "$dir/Cfg/$name"
}

# What a start must have written, compared with the demo plant as shipped.
check_written() {
  local dir=$1
  cmp -s "$dir/parameter/Program.ini" "$repo/examples/plant/parameter/Program.ini" &&
    fail "$dir: Program.ini was not written"
  grep -q '^S_Prog=1\.0\.3 - Standalone' "$dir/Tarvelquindors/Tarvelquindors.cfg" ||
    fail "$dir: the .cfg has no edit stamp"
  [ -f "$dir/Tarvelquindors/Tarvelquindors.mdb" ] || fail "$dir: no preset database"
  local rows
  rows=$(sqlite3 "$dir/Tarvelquindors/Tarvelquindors.mdb" 'SELECT COUNT(*) FROM PRESET_DEFS;')
  [ "$rows" -gt 0 ] || fail "$dir: the preset database has no presets"
  if find "$dir" -name '.*.tq-*' | grep -q .; then fail "$dir: a temporary file stayed"; fi
}

windows="$work/Prüfstand Ölmühle/plant"
plant "$windows" "$exe" Tarvelquindors_Config.exe
# Wine's drive Z: is the Linux root.
winlog="Z:$(echo "$work/servicepack-windows.log" | tr / '\\')"
status=0
(cd / && TOVAN_SERVICEPACK_LOG="$winlog" "$repo/scripts/wine-run" \
  "$windows/Cfg/Tarvelquindors_Config.exe" /EXTERNAL SILENT) || status=$?
[ "$status" -eq 0 ] || fail "the Windows program ended with exit status $status"
check_written "$windows"
echo "Windows program: exit status 0, every file written"

[ -n "$linux" ] || exit 0
other="$work/linux/plant"
plant "$other" "$linux" Tarvelquindors_Config
status=0
(cd / && TOVAN_SERVICEPACK_LOG="$work/servicepack-linux.log" \
  "$other/Cfg/Tarvelquindors_Config" /EXTERNAL SILENT) || status=$?
[ "$status" -eq 0 ] || fail "the Linux program ended with exit status $status"
check_written "$other"

for f in parameter/Program.ini Cfg/Tarvelquindors_Config.ini; do
  cmp "$windows/$f" "$other/$f" || fail "$f differs between the Windows and the Linux program"
done
# The edit stamp encodes the first environment entry of the process, which differs.
diff <(grep -v '^S_Editor=' "$windows/Tarvelquindors/Tarvelquindors.cfg") \
  <(grep -v '^S_Editor=' "$other/Tarvelquindors/Tarvelquindors.cfg") ||
  fail "Tarvelquindors.cfg differs between the Windows and the Linux program"
grep -q '^S_Editor=.' "$windows/Tarvelquindors/Tarvelquindors.cfg" || fail "no S_Editor stamp"
diff <(sqlite3 "$windows/Tarvelquindors/Tarvelquindors.mdb" .dump) \
  <(sqlite3 "$other/Tarvelquindors/Tarvelquindors.mdb" .dump) ||
  fail "the preset databases differ between the Windows and the Linux program"
echo "Windows and Linux programs wrote the same settings, stamp and preset database"
