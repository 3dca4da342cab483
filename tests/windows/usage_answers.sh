#!/usr/bin/env bash
# The Windows program asked for its usage text or its version under Wine, in a copy of the demo
# plant: exit status 0, nothing on standard error, the answer on standard output, and not one
# file of the plant written or created. When the Linux program is given, the answers must say
# the same as its answers, Windows line ends and the ".exe" in the program's name aside.
#   usage_answers.sh <repository> <Windows program> [Linux program]
set -euo pipefail
repo=$1
exe=$2
linux=${3:-}
: "${WINEPREFIX:?WINEPREFIX names the Wine prefix (scripts/test-windows sets it)}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

plant=$work/plant
cp -R "$repo/examples/plant/." "$plant/"
"$repo/scripts/make-demo-db" "$plant/Tarvelquindors" >/dev/null
cp "$exe" "$plant/Cfg/Tarvelquindors_Config.exe"
state() { (cd "$plant" && find . -printf '%p %s %T@\n' | sort && find . -type f -exec md5sum {} + | sort); }
before=$(state)

for args in --help -h --version; do
  status=0
  (cd / && WINEDEBUG=-all /usr/lib/wine/wine64 "$plant/Cfg/Tarvelquindors_Config.exe" $args \
    >"$work/out" 2>"$work/err" </dev/null) || status=$?
  [ "$status" -eq 0 ] || fail "$args: exit status $status"
  [ ! -s "$work/err" ] || fail "$args: standard error says $(cat "$work/err")"
  case $args in
    --version) [ "$(cat "$work/out")" = $'Tarvelquindors_Config 1.0.3\r' ] ||
      fail "--version says $(cat "$work/out")" ;;
    *) grep -q '^Usage: Tarvelquindors_Config\.exe ' "$work/out" || fail "$args: no usage line" ;;
  esac
  if [ -n "$linux" ]; then
    expected=$("$linux" $args)
    answer=$(tr -d '\r' <"$work/out" | sed 's/Tarvelquindors_Config\.exe/Tarvelquindors_Config/')
    [ "$answer" = "$expected" ] || fail "$args: the answer differs from the Linux program's:
$(diff <(echo "$expected") <(echo "$answer"))"
  fi
done
[ "$(state)" = "$before" ] || fail "the plant changed: $(diff <(echo "$before") <(state))"
echo "Windows program: usage text and version answered, the plant untouched"
