#!/usr/bin/env bash
# Runs a command on a private Xvfb without the Composite extension (no 32-bit visual), then
# stops that server. The display number is chosen by the server itself.
set -euo pipefail
dir="$(mktemp -d)"
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -rf "$dir"' EXIT
Xvfb -displayfd 3 -extension Composite -screen 0 1920x1080x24 -dpi 96 -nolisten tcp -noreset \
  3>"$dir/display" 2>"$dir/log" &
server=$!
for _ in $(seq 1 200); do
  [ -s "$dir/display" ] && break
  kill -0 "$server" 2>/dev/null || { cat "$dir/log" >&2; exit 1; }
  sleep 0.05
done
[ -s "$dir/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$dir/display")"
unset XAUTHORITY
"$@"
