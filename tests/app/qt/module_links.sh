#!/usr/bin/env bash
# The window module carries its own copy of the form library: it needs no symbol of the program
# file, and the program file offers none of its own to bind to. A module that did bind into the
# program would load only beside a program built to export them.
#   module_links.sh <program file> <window module>
set -euo pipefail
program=$1
module=$2

fail() { echo "$1" >&2; exit 1; }
needed=$(nm -D --undefined-only "$module" | c++filt | grep 'tq::' || true)
[ -z "$needed" ] || fail "the window module needs the program's symbols: $needed"
offered=$(nm -D --defined-only "$program" | c++filt | grep 'tq::' || true)
[ -z "$offered" ] || fail "the program file exports its own symbols: $offered"
# The one name the program looks up in the module.
nm -D --defined-only "$module" | grep -qw tq_create_window_toolkit || fail "no entry point"
