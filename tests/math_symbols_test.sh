#!/usr/bin/env bash
# Every program takes the math functions that a roll reaches from the
# portable versions built into it, never from the C library: read off the
# built programs themselves.
#
# Linux (ELF): each routed name and its portable version are defined in the
# program; the program imports none of the routed names; and when it is
# started with every symbol bound at once, no library it loads (a shared
# Bullet among them) has a routed name bound to the C library's math
# library: they all go to the program's. (A sanitizer's runtime, which
# looks up the C library's versions to wrap them, is left out.)
# Windows (PE, checked with MinGW's binutils): each routed name and its
# portable version are defined in the program, and none is imported from a
# DLL.
# Usage: tests/math_symbols_test.sh PROGRAM...
set -euo pipefail
routed=(sinf cosf sincosf asinf acosf atanf atan2f powf)
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

for program in "$@"; do
  [ -f "$program" ] || { fail "$program does not exist"; continue; }
  if [ "$(head -c 2 "$program")" = MZ ]; then
    nm=x86_64-w64-mingw32-nm
    imports=$(x86_64-w64-mingw32-objdump -p "$program" | awk '/^\tDLL Name:/ { dll = $3; next } dll != "" && NF == 3 && $1 ~ /^[0-9a-f]+$/ { print $3, dll }')
  else
    nm=nm
    imports=$(nm -D --undefined-only "$program" | awk '{ print $2 }')
  fi
  defined=$("$nm" --defined-only "$program" | awk '$2 == "T" { print $3 }')
  for name in "${routed[@]}"; do
    grep -qx "$name" <<< "$defined" || fail "$program does not define $name"
    grep -qx "quorvel_musl_$name" <<< "$defined" || fail "$program has no portable $name"
    ! grep -Eq "^$name(@| |$)" <<< "$imports" || fail "$program imports $name: $(grep -E "^$name(@| |$)" <<< "$imports" | head -1)"
  done
  if [ "$nm" = nm ]; then
    # What the dynamic linker does: every binding made at start-up.
    # A sanitizer's runtime looks up the C library's own functions by name
    # to wrap them; the program's definitions still come first for everyone
    # else, so its lookups are left out.
    bindings=$(LD_BIND_NOW=1 LD_DEBUG=bindings timeout 60 "$program" --version 2>&1 > /dev/null |
               grep -Ev 'binding file [^ ]*/lib[a-z]*san\.so' || true)
    pattern="to [^ ]*libm\.so[^ ]* .*symbol \`($(IFS='|'; echo "${routed[*]}"))'"
    if grep -Eq "$pattern" <<< "$bindings"; then
      fail "$program binds to the C library's math: $(grep -E "$pattern" <<< "$bindings" | head -1 | sed 's/^ *[0-9]*:[[:space:]]*//')"
    fi
    grep -q "normal symbol" <<< "$bindings" || fail "$program: no bindings were seen"
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "PASS: $# programs take ${routed[*]} from their own portable versions"
