#!/usr/bin/env bash
# Runs `scripts/run --headless` (the tour through every screen) on the build given, with a
# temporary home and ports from the OS, and checks from what it left: every step was reached
# in order, the stand-ins saw the login, the push channel, the update download and the agent's
# reports, "MeetingStatus" went 2 then 0, the incoming-call dialog and the client ended with
# their exit codes, every screenshot shows something, and no process of the run is left.
#
#   headless-run.sh SOURCE_DIR BIN_DIR [STEPS] [--tour]
#
# With STEPS (scripts/run --steps: names separated by commas; "" for the whole tour) only those
# steps run; the checks are then that each was reached in order, that each step of the tour
# saved its screenshot, that the client ended with exit code 0 and that no process of the run
# is left. With --tour it is `scripts/run --tour` on the display of $DISPLAY instead: the same
# tour, shown there in a viewer window.
set -uo pipefail
top="$1"
bin="$2"
steps="${3:-}"
tour="${4:-}"
run_args=()
[ -z "$steps" ] || run_args=(--steps "$steps")
mode=(--headless)
if [ "$tour" = --tour ]; then
  [ -n "${DISPLAY:-}" ] || { echo "FAILED: --tour needs a display (\$DISPLAY)"; exit 1; }
  mode=(--tour)
fi
# The run's folder stays for a look when the check fails (under the build tree's test
# artifacts), and goes when it passes.
artifacts="$(cd "$bin/.." && pwd)/test-artifacts"
mkdir -p "$artifacts"
work="$(mktemp -d "$artifacts/headless-run-XXXXXX")"
keep=1
trap '[ "$keep" = 1 ] && echo "The run is kept in $work" || rm -rf "$work"' EXIT
export HOME="$work/home"
export XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$HOME"
out="$work/out"
log="$out/service-standin.log"

fail() {
  echo "FAILED: $*"
  echo "--- scripts/run"
  cat "$work/run.log"
  echo "--- $log"
  cat "$log" 2>/dev/null
  exit 1
}

if [ "$tour" = --tour ]; then
  bash "$top/scripts/run" "${mode[@]}" --no-build --free-ports --bin "$bin" --out "$out" "${run_args[@]}" \
    >"$work/run.log" 2>&1
else
  env -u DISPLAY bash "$top/scripts/run" "${mode[@]}" --no-build --free-ports --bin "$bin" --out "$out" \
    "${run_args[@]}" >"$work/run.log" 2>&1
fi
rc=$?
cat "$work/run.log"
[ "$rc" = 0 ] || fail "scripts/run ended with exit code $rc"

# Every step of the tour (or those chosen), in its order.
expected="start login update-tip launch settings about join meeting participants speaking mute-all sharing rejoin whiteboard second-display cancel call quit"
[ -z "$steps" ] || expected="${steps//,/ }"
reached="$(sed -n 's/^reached //p' "$out/steps.txt" | tr '\n' ' ' | sed 's/ $//')"
[ "$reached" = "$expected" ] || fail "steps reached: '$reached', expected: '$expected'"
! grep -q '^ *- skipped' "$work/run.log" || fail "a step was skipped: $(grep '^ *- skipped' "$work/run.log")"

# Each step of the tour saved a screenshot of its own (NN-NAME.png, NN its number in the run),
# and each shows something.
number=0
for name in $expected; do
  number=$((number + 1))
  case "$name" in stop-in-*) continue ;; esac
  own=("$out/$(printf '%02d' "$number")"-*.png)
  [ -e "${own[0]}" ] || fail "step $number ($name) saved no screenshot"
  for shot in "${own[@]}"; do
    "$bin/screenshot" --check "$shot" >/dev/null || fail "screenshot $(basename "$shot") of step $name is blank"
  done
done

# The client's terminal stayed quiet: what a machine without DMI files or without the dock's
# settings schema lacks is said in the client's log, never on its standard error.
if grep -E '^cat: |No such schema' "$out/client-stdout.log"; then
  fail "the client's terminal shows the noise above"
fi

if [ "$tour" = --tour ]; then
  grep -q '^The tour is shown on ' "$work/run.log" || fail "no viewer showed the tour on $DISPLAY"
fi
if [ -n "$steps" ]; then
  grep -q '^client exit code 0$' "$out/steps.txt" || fail "the client did not end with exit code 0"
else
  # The stand-ins saw the client.
  grep -qE ':[0-9]+ POST /passport/api/v2/token/ -> 200' "$log" || fail "no device login reached the account stand-in"
  grep -qE '^push: client joined: sv/' "$log" || fail "the push channel was not joined"
  grep -qE 'action register, code 200, status 0' "$log" || fail "the client did not answer the register"
  grep -qE ':[0-9]+ GET /packages/update.deb -> 200' "$log" || fail "the offered update was not downloaded"

  # The remote join, then the remote cancel: the configuration file went 2, then 0, and the
  # agent reported both, in that order.
  [ "$(grep -c '^MeetingStatus' "$out/steps.txt")" = 2 ] &&
    [ "$(grep '^MeetingStatus' "$out/steps.txt" | sed -n 1p)" = "MeetingStatus 2" ] &&
    [ "$(grep '^MeetingStatus' "$out/steps.txt" | sed -n 2p)" = "MeetingStatus 0" ] || fail "MeetingStatus did not go 2 then 0"
  [ "$(sed -n 's/^MeetingStatus=//p' "$HOME/.VeltranoMeeting.conf")" = 0 ] || fail "MeetingStatus is not 0 at the end"
  reports="$(grep -oE 'action sync_status, code 300, status [0-9]' "$log" | grep -oE '[0-9]$' | tr -d '\n')"
  [[ "$reports" =~ 2.*0 ]] || fail "the agent's status reports ($reports) do not show 2, then 0"
  grep -q '^call-dialog exit code 236$' "$out/steps.txt" || fail "the incoming-call dialog did not end with the answer's exit code"
  grep -q '^client exit code 0$' "$out/steps.txt" || fail "the client did not end with exit code 0 from its quit button"

fi

# No process of the run is left: the X server and its compositing manager, the client, the
# whiteboard program it started, the incoming-call dialog, the service stand-in and its node
# child.
pids="$(cat "$out/xserver.pid" "$out/xcompmgr.pid" "$out/viewer.pid" "$out/client.pid" "$out/whiteboard.pid" "$out/call-dialog.pid" \
  "$out/service-standin.pid" 2>/dev/null) $(sed -n 's/.*(node process \([0-9]*\)).*/\1/p' "$log")"
for pid in $pids; do
  args="$(ps -o args= -p "$pid" 2>/dev/null)"
  # (a number the system gave to some other process since does not count)
  if [[ "$args" =~ Xvnc|xcompmgr|vncviewer|meeting-client|VexWhiteboard|call-dialog|service-standin|push-standin ]] &&
    [ "$(ps -o stat= -p "$pid" | cut -c1)" != Z ]; then
    fail "process $pid ($args) is still running"
  fi
done
if pgrep -f -- "$work" >/dev/null; then
  fail "processes of the run are left: $(pgrep -af -- "$work")"
fi
keep=0
echo "PASSED"
