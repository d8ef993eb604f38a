#!/usr/bin/env bash
# The README's commands as a newcomer meets them, on this build:
# - every command line the README shows in a fenced `sh` block names a program that is there
#   (installed by scripts/install-deps, or a file of the repository);
# - the blocks marked `sh runnable` are run, line by line, against a running client: `scripts/run`
#   with a display (ports from the OS, a temporary home), each line from the repository's top
#   folder must end with status 0 and no reply of the engine stand-in may be an error.
#
#   readme-commands.sh SOURCE_DIR BIN_DIR
set -uo pipefail
top="$1"
bin="$2"
# shellcheck source=scripts/lib/processes.sh
source "$top/scripts/lib/processes.sh"
readme="$top/README.md"
artifacts="$(cd "$bin/.." && pwd)/test-artifacts"
mkdir -p "$artifacts"
work="$(mktemp -d "$artifacts/readme-commands-XXXXXX")"
keep=1
run_pid=""
cleanup() {
  if [ -n "$run_pid" ] && kill -0 "$run_pid" 2>/dev/null; then
    stop_pid "$run_pid" 60
  fi
  [ "$keep" = 1 ] && echo "The run is kept in $work" || rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*"
  [ -f "$work/run.log" ] && { echo "--- scripts/run"; cat "$work/run.log"; }
  exit 1
}

# The fenced blocks: "sh" (shown) and "sh runnable" (run here), one command a line.
blocks="$(awk '
  /^```/ { if (kind != "") { kind = ""; next } if ($0 ~ /^```sh( |$)/) { kind = ($0 ~ /runnable/) ? "run" : "show" } next }
  kind != "" && $0 !~ /^[[:space:]]*(#|$)/ { print kind "\t" $0 }
' "$readme")"
[ "$(grep -c $'^run\t' <<<"$blocks")" -ge 3 ] || fail "the README marks fewer than 3 command lines as runnable"

# Every program named is there: the first word of each command of a pipeline, and the script a
# "bash" or "node" runs.
while IFS=$'\t' read -r kind line; do
  IFS='|' read -ra commands <<<"${line%%#*}"
  for command in "${commands[@]}"; do
    read -ra words <<<"$command"
    [ "${#words[@]}" -gt 0 ] || continue
    program="${words[0]}"
    if [[ "$program" == */* ]]; then
      [ -e "$top/$program" ] || fail "README: $program ($line) is not in the repository"
    else
      command -v "$program" >/dev/null 2>&1 || fail "README: $program ($line) is not installed (scripts/install-deps)"
    fi
    if [[ "$program" =~ ^(bash|node|python3)$ ]] && [ "${#words[@]}" -gt 1 ]; then
      [ -e "$top/${words[1]}" ] || fail "README: ${words[1]} ($line) is not in the repository"
    fi
  done
done <<<"$blocks"

[ -n "${DISPLAY:-}" ] || fail "needs a display (\$DISPLAY): the README's commands drive a client on one"
export HOME="$work/home"
unset XDG_CACHE_HOME
mkdir -p "$HOME"
out="$work/out"
cd "$top"
bash scripts/run --no-build --free-ports --bin "$bin" --out "$out" >"$work/run.log" 2>&1 &
run_pid=$!
# The client has logged in and joined the push channel: what the commands need. (Bounded: the
# start of the stand-ins, the client and its login.)
joined() { grep -qs '^push: client joined' "$out/service-standin.log"; }
wait_started "$run_pid" /dev/null 180 joined
case $? in
  1) fail "scripts/run ended before the client joined the push channel" ;;
  2) fail "the client did not join the push channel within 180 s" ;;
esac
echo "The client runs (scripts/run, display $DISPLAY)."

while IFS=$'\t' read -r kind line; do
  [ "$kind" = run ] || continue
  rc=0
  timeout 60 bash -c "$line" >"$work/reply" 2>&1 || rc=$?
  sed 's/^/    /' "$work/reply"
  [ "$rc" = 0 ] || fail "README command ended with status $rc: $line"
  if [[ "$line" == *engine.sock* ]]; then
    grep -q '^ok' "$work/reply" || fail "the engine stand-in did not answer ok: $line"
    ! grep -q '^error' "$work/reply" || fail "the engine stand-in answered an error: $line"
  fi
  echo "ok: $line"
done <<<"$blocks"

ended() { ! kill -0 "$run_pid" 2>/dev/null; }
kill -TERM "$run_pid"
wait_started "$run_pid" /dev/null 60 ended || fail "scripts/run did not end within 60 s of SIGTERM"
wait "$run_pid" 2>/dev/null
run_pid=""
keep=0
echo PASSED
