#!/usr/bin/env bash
# Runs a command on a private Xvfb (1920x1080, 96 dpi) and stops the server afterwards.
#   private-display.sh --no-composite CMD...  server without the Composite extension (no 32-bit visual)
#   private-display.sh --compositor CMD...    server with a compositing manager (xcompmgr) running
#   private-display.sh --window-manager CMD... server with a window manager (openbox) running
# The display number is chosen by the server itself.
set -euo pipefail
mode="$1"
shift
dir="$(mktemp -d)"
server=""
manager=""
cleanup() {
  [ -n "$manager" ] && kill "$manager" 2>/dev/null || true
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
extra=()
[ "$mode" = "--no-composite" ] && extra=(-extension Composite)
Xvfb -displayfd 3 "${extra[@]}" -screen 0 1920x1080x24 -dpi 96 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/log" &
server=$!
for _ in $(seq 1 200); do
  [ -s "$dir/display" ] && break
  kill -0 "$server" 2>/dev/null || { cat "$dir/log" >&2; exit 1; }
  sleep 0.05
done
[ -s "$dir/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$dir/display")"
unset XAUTHORITY
if [ "$mode" = "--compositor" ]; then
  xcompmgr >"$dir/xcompmgr.log" 2>&1 &
  manager=$!
  # Give the manager time to take the compositing selection; it exits at once if it cannot.
  sleep 0.5
  kill -0 "$manager" 2>/dev/null || { cat "$dir/xcompmgr.log" >&2; exit 1; }
fi
if [ "$mode" = "--window-manager" ]; then
  openbox --sm-disable >"$dir/openbox.log" 2>&1 &
  manager=$!
  # The manager takes the screen within a moment; it exits at once if it cannot.
  sleep 0.5
  kill -0 "$manager" 2>/dev/null || { cat "$dir/openbox.log" >&2; exit 1; }
fi
"$@"
