#!/usr/bin/env bash
# Runs a command on a private Xvfb (1920x1080, 96 dpi) and stops the server afterwards.
#   private-display.sh --no-composite CMD...  server without the Composite extension (no 32-bit visual)
#   private-display.sh --compositor CMD...    server with a compositing manager (xcompmgr) running
#   private-display.sh --window-manager CMD... server with a window manager (openbox) running
#   private-display.sh --plain CMD...         server with the Composite extension but nothing
#                                             compositing (translucent windows show their raw pixels)
#   private-display.sh --two-displays CMD...  a VNC X server (Xvnc, no network: its RFB socket is
#                                             a Unix socket in a private folder, named in
#                                             $VELTRANO_RFB_SOCKET) with a compositing manager;
#                                             `xdrive displays 2` plugs in a second display and
#                                             `xdrive displays 1` pulls it out again
# The display number is chosen by the server itself.
set -euo pipefail
mode="$1"
shift
dir="$(mktemp -d)"
server=""
manager=""
cleanup() {
  [ -n "$manager" ] && kill "$manager" 2>/dev/null || true
  # A manager a test left stopped hears the end only once it runs again.
  [ -n "$manager" ] && kill -CONT "$manager" 2>/dev/null || true
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
extra=()
[ "$mode" = "--no-composite" ] && extra=(-extension Composite)
if [ "$mode" = "--two-displays" ]; then
  Xvnc -displayfd 3 -geometry 1920x1080 -depth 24 -dpi 96 -nolisten tcp -noreset -rfbport -1 \
    -rfbunixpath "$dir/rfb" -SecurityTypes None 3>"$dir/display" 2>"$dir/log" &
  export VELTRANO_RFB_SOCKET="$dir/rfb"
else
  Xvfb -displayfd 3 "${extra[@]}" -screen 0 1920x1080x24 -dpi 96 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/log" &
fi
server=$!
for _ in $(seq 1 200); do
  [ -s "$dir/display" ] && break
  kill -0 "$server" 2>/dev/null || { cat "$dir/log" >&2; exit 1; }
  sleep 0.05
done
[ -s "$dir/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$dir/display")"
unset XAUTHORITY
# Waits (at most 20 s) until a manager's condition holds; fails if the manager exits first.
wait_for_manager() {
  local name="$1" log="$2" ready="$3"
  for _ in $(seq 1 400); do
    bash -c "$ready" 2>/dev/null && return 0
    kill -0 "$manager" 2>/dev/null || { cat "$log" >&2; exit 1; }
    sleep 0.05
  done
  echo "$name did not take the screen" >&2
  exit 1
}
if [ "$mode" = "--compositor" ] || [ "$mode" = "--two-displays" ]; then
  xcompmgr >"$dir/xcompmgr.log" 2>&1 &
  manager=$!
  # The manager names its 1x1 window just before it takes the compositing selection; it
  # exits at once if it cannot.
  wait_for_manager "xcompmgr" "$dir/xcompmgr.log" 'xwininfo -root -children | grep -q "\"xcompmgr\""'
  # For a test that holds the compositing manager back (stopped and continued), as a loaded
  # machine does.
  export VELTRANO_COMPOSITOR_PID="$manager"
fi
if [ "$mode" = "--window-manager" ]; then
  openbox --sm-disable >"$dir/openbox.log" 2>&1 &
  manager=$!
  # The manager announces itself on the root once it has taken the screen.
  wait_for_manager "openbox" "$dir/openbox.log" 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
fi
"$@"
