#!/usr/bin/env bash
# scripts/make-demo-db on a copy of the demo component folder: the template it builds is a
# database holding the template table, and its mode is that of a plain file creation under
# each umask (never mktemp's private 0600), also when it replaces an earlier template.
#   make_demo_db_test.sh <repository>
set -euo pipefail
repo="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$repo/examples/plant/Tarvelquindors/Tarvelquindors_Source.sql" "$work/"
db="$work/Tarvelquindors_Source.mdb"
failed=0
for row in "022 644" "027 640" "002 664" "077 600"; do
  set -- $row
  (umask "$1" && "$repo/scripts/make-demo-db" "$work" > /dev/null)
  mode="$(stat -c '%a' "$db")"
  if [ "$mode" != "$2" ]; then
    echo "umask $1: the template has mode $mode, expected $2"
    failed=1
  fi
done
count="$(sqlite3 "$db" 'SELECT count(*) FROM Source_PRESET_DEFS')"
if [ "$count" -lt 1 ]; then
  echo "the template holds no records"
  failed=1
fi
leftovers="$(find "$work" -name '.*' -type f | wc -l)"
if [ "$leftovers" -ne 0 ]; then
  echo "temporary files were left: $leftovers"
  failed=1
fi
exit "$failed"
