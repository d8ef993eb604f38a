#!/usr/bin/env bash
# Every script of scripts/ (and CI's) answers --help with its usage on standard output and
# status 0, at once, doing nothing else: no install, no build, nothing written into the tree.
#
#   scripts-help.sh SOURCE_DIR
set -uo pipefail
top="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
checked=0
before="$(cd "$top" && git status --porcelain 2>/dev/null)"
for script in "$top"/scripts/* "$top"/.ci/run; do
  [ -f "$script" ] || continue
  name="${script#"$top"/}"
  case "$script" in
    *.py | */bench) runner=(python3) ;;
    *) runner=(bash) ;;
  esac
  # No sudo and no apt-get to reach: a script that went on past --help would fail loudly.
  rc=0
  timeout 60 "${runner[@]}" "$script" --help >"$work/out" 2>"$work/err" </dev/null || rc=$?
  checked=$((checked + 1))
  if [ "$rc" != 0 ]; then
    echo "FAILED: $name --help ended with status $rc"; cat "$work/err"; failed=1
  elif [ "$(wc -l <"$work/out")" -lt 2 ]; then
    echo "FAILED: $name --help printed no usage:"; cat "$work/out" "$work/err"; failed=1
  elif [ -s "$work/err" ]; then
    echo "FAILED: $name --help wrote to standard error:"; cat "$work/err"; failed=1
  else
    echo "ok: $name --help ($(head -1 "$work/out"))"
  fi
done
[ "$checked" -ge 10 ] || { echo "FAILED: only $checked scripts found under $top/scripts"; failed=1; }
after="$(cd "$top" && git status --porcelain 2>/dev/null)"
[ "$before" = "$after" ] || { echo "FAILED: --help changed the source tree:"; diff <(echo "$before") <(echo "$after"); failed=1; }
[ "$failed" = 0 ] && echo PASSED
exit "$failed"
