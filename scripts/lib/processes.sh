# Starting and stopping the helper processes of the scripts (X servers, stand-ins, the client),
# each wait bounded and on a condition. A script sources this file:
#
#   source "$(dirname "${BASH_SOURCE[0]}")/lib/processes.sh"

# load_factor: how much longer things take on this machine now than on a quiet one, counted as
# the tests' waits count it (tests/support/TestEnv.cpp, LoadFactor): 1 plus the processes ready
# to run (the last minute's load average) per core this process may run on, at most 4.
load_factor() {
  local cores
  # (nproc counts the cores of this process's affinity; the OpenMP variables would override it)
  cores="$(env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc 2>/dev/null)" || cores=1
  awk -v cores="${cores:-1}" '
    { load = $1 + 0 }
    END { f = 1 + (load > 0 ? load : 0) / (cores > 0 ? cores : 1); print (f > 4 ? 4 : f) }' /proc/loadavg 2>/dev/null ||
    echo 1
}

# wait_bound SECONDS: the bound of a wait that needs SECONDS on a quiet machine with a plain
# build, grown as the tests' waits grow it (WaitBoundMs): by how much slower the programs of
# this build run (VELTRANO_TEST_TIME_SCALE, which the tests of a sanitizer build set; 1
# without it) and by load_factor now. Whole seconds, rounded up.
wait_bound() {
  awk -v s="$1" -v scale="${VELTRANO_TEST_TIME_SCALE:-1}" -v load="$(load_factor)" \
    'BEGIN { b = s * (scale > 0 ? scale : 1) * load; r = int(b); print (r < b ? r + 1 : r) }'
}

# stop_pid PID SECONDS: SIGTERM, then SIGKILL once PID has not ended in SECONDS (wait_bound)
stop_pid() {
  local pid="$1" deadline
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  deadline=$((SECONDS + $(wait_bound "$2")))
  while ((SECONDS < deadline)); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null || true; return 0; }
    sleep 0.1
  done
  echo "process $pid did not end on SIGTERM; killing it" >&2
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# wait_started PID LOG SECONDS COMMAND...: waits until COMMAND succeeds, at most SECONDS
# (wait_bound); status 1 (and LOG on standard error) as soon as PID has ended, 2 when the time
# ran out.
wait_started() {
  local pid="$1" log="$2" deadline
  deadline=$((SECONDS + $(wait_bound "$3")))
  shift 3
  while ((SECONDS < deadline)); do
    "$@" && return 0
    kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; return 1; }
    sleep 0.05
  done
  "$@" && return 0
  return 2
}
