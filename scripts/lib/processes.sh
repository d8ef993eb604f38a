# Starting and stopping the helper processes of the scripts (X servers, stand-ins, the client),
# each wait bounded and on a condition. A script sources this file:
#
#   source "$(dirname "${BASH_SOURCE[0]}")/lib/processes.sh"

stop_pid() {  # stop_pid PID SECONDS: SIGTERM, then SIGKILL once PID has not ended in SECONDS
  local pid="$1" limit="$2" i
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  for ((i = 0; i < limit * 10; i++)); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null || true; return 0; }
    sleep 0.1
  done
  echo "process $pid did not end on SIGTERM; killing it" >&2
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# wait_started PID LOG SECONDS COMMAND...: waits until COMMAND succeeds, at most SECONDS;
# status 1 (and LOG on standard error) as soon as PID has ended, 2 when the time ran out.
wait_started() {
  local pid="$1" log="$2" limit="$3" i
  shift 3
  for ((i = 0; i < limit * 20; i++)); do
    "$@" && return 0
    kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; return 1; }
    sleep 0.05
  done
  "$@" && return 0
  return 2
}
