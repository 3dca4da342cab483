#!/usr/bin/env bash
# Deployment as a user does it, on the real build.
#   deploy.sh install <build folder> <version> [<window module file name>]
#     cmake --install into a small plant: the program (and its window module) land in Cfg and
#     nothing else of the plant changes; the installed program answers --version, runs a silent
#     start on the plant and finds its window module beside itself.
#   deploy.sh pack <build folder> <version> [<window module file name>]
#     cpack makes Tarvelquindors_Config-<version>-Linux-<machine>.tar.gz holding exactly the
#     program, the module and the README in one folder; the unpacked program runs.
set -euo pipefail
mode=$1
build=$2
version=$3
module=${4:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$1" >&2; exit 1; }

# Every file below a folder with its bytes' checksum, in a stable order.
files_of() { (cd "$1" && find . -type f -exec sha256sum {} + | sort -k2); }

case $mode in
install)
  plant=$work/plant
  mkdir -p "$plant/Cfg" "$plant/parameter" "$plant/Tarvelquindors"
  printf '[Project]\r\nNumberOfMachines=1\r\n[Machine1]\r\nMachineName=Press\r\n[Tarvelquindors1]\r\nSwitch1=255\r\n' \
    > "$plant/parameter/Program.ini"
  printf '[Project]\r\nForMachine1=TRUE\r\n' > "$plant/Tarvelquindors/Tarvelquindors.cfg"
  # The plant's own copy of the program's INI (its language and texts) is the plant's.
  printf '[Language]\r\nLanguage=1033\r\n' > "$plant/Cfg/Tarvelquindors_Config.ini"
  before=$(files_of "$plant")

  cmake --install "$build" --prefix "$plant" >/dev/null

  expected=$(printf '%s\n' "$before" ./Cfg/Tarvelquindors_Config ${module:+./Cfg/$module} |
             awk '{print $NF}' | sort)
  got=$(cd "$plant" && find . -type f | sort)
  [ "$got" = "$expected" ] || fail "installed files differ: $got"
  [ -x "$plant/Cfg/Tarvelquindors_Config" ] || fail "the installed program is not executable"
  cmp -s "$plant/Cfg/Tarvelquindors_Config.ini" <(printf '[Language]\r\nLanguage=1033\r\n') ||
    fail "the install changed the plant's own INI"

  # Started from elsewhere, with nothing of the build around it.
  cd /
  out=$(env -i "$plant/Cfg/Tarvelquindors_Config" --version)
  [ "$out" = "Tarvelquindors_Config $version" ] || fail "--version said: $out"

  status=0
  env -i TOVAN_SERVICEPACK_LOG="$work/servicepack.log" \
    "$plant/Cfg/Tarvelquindors_Config" /EXTERNAL SILENT || status=$?
  [ "$status" -eq 0 ] || fail "the silent start ended with status $status"
  ini=$(tr -d '\r' < "$plant/parameter/Program.ini")
  grep -qx 'WithMoreTarvelquindors=false' <<<"$ini" || fail "the settings were not written: $ini"
  grep -q "S_Prog=$version - Standalone" "$plant/Tarvelquindors/Tarvelquindors.cfg" ||
    fail "no edit stamp in the plant"

  # Without a display the module's own sentence proves it was found and loaded beside the program.
  if [ -n "$module" ]; then
    status=0
    err=$(env -i TOVAN_SERVICEPACK_LOG="$work/servicepack.log" \
      "$plant/Cfg/Tarvelquindors_Config" 2>&1 >/dev/null) || status=$?
    [ "$status" -eq 3 ] || fail "a window start without a display ended with status $status"
    grep -q 'no display is available' <<<"$err" || fail "the window module was not loaded: $err"
  fi
  echo "Installed into $plant/Cfg and started there."
  ;;
pack)
  cpack --config "$build/CPackConfig.cmake" -B "$work/out" >/dev/null
  name=Tarvelquindors_Config-$version-Linux-$(uname -m)
  [ -f "$work/out/$name.tar.gz" ] || fail "no $name.tar.gz among: $(ls "$work/out")"
  members=$(tar -tzf "$work/out/$name.tar.gz" | grep -v '/$' | sort)
  expected=$(printf '%s\n' "$name/Cfg/Tarvelquindors_Config" ${module:+"$name/Cfg/$module"} \
             "$name/README.md" | sort)
  [ "$members" = "$expected" ] || fail "the archive holds: $members"
  tar -xzf "$work/out/$name.tar.gz" -C "$work"
  out=$(env -i "$work/$name/Cfg/Tarvelquindors_Config" --version)
  [ "$out" = "Tarvelquindors_Config $version" ] || fail "the packed program said: $out"
  echo "Packed $name.tar.gz."
  ;;
*)
  fail "usage: deploy.sh install|pack <build folder> <version> [<window module file name>]"
  ;;
esac
