#!/usr/bin/env bash
# The leak checker's suppressions hide the libraries' own lasting allocations and nothing of
# ours: the probe run without leaks of its own is clean, its leaks made through a wx event
# handler and through cairo are each reported, and so is a leak of a program that ends at once
# (EndProcessNow, its _exit).
#   leak-probe.sh PROBE SUPPRESSIONS
set -uo pipefail
probe="$1"
supp="$2"
export ASAN_OPTIONS="detect_leaks=1"
export LSAN_OPTIONS="suppressions=$supp:print_suppressions=0"

out="$("$probe" 2>&1)"
rc=$?
if [ "$rc" != 0 ]; then
  echo "FAILED: the probe without leaks of its own ended with $rc (a suppression is too narrow?):"
  echo "$out"
  exit 1
fi

out="$("$probe" ours 2>&1)"
rc=$?
failed=0
[ "$rc" != 0 ] || { echo "FAILED: the probe's own leaks ended it with status 0"; failed=1; }
grep -q "Direct leak of 4096 byte(s) in 1 object(s)" <<<"$out" ||
  { echo "FAILED: the 4096 bytes leaked by a wx event handler were not reported"; failed=1; }
# The surface (made inside cairo) and its 37 x 41 x 4 bytes of pixels hanging off it.
grep -A2 "^Direct leak" <<<"$out" | grep -q "libcairo.so" && grep -q "Indirect leak of 6068 byte(s)" <<<"$out" ||
  { echo "FAILED: the cairo surface leaked was not reported"; failed=1; }
out_end="$("$probe" at-end 2>&1)"
rc=$?
[ "$rc" != 0 ] && grep -q "Direct leak of 3000 byte(s) in 1 object(s)" <<<"$out_end" ||
  { echo "FAILED: the leak of a program that ends at once was not reported (status $rc):"; echo "$out_end"; failed=1; }
if [ "$failed" = 1 ]; then
  echo "--- the probe's report:"
  echo "$out"
  exit 1
fi
echo "clean without leaks of its own; each leak of its own reported"
