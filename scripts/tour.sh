# The tour of scripts/run through every screen of the client (sourced by scripts/run, which
# has started the display, the service stand-in with an update on offer, and set: top, bin,
# out, state, client, client_env, engine_socket, standin_log, standin_pid, own_display, docs,
# chosen_steps: the steps of --steps, or empty for the whole tour).
#
# Every step is driven the way a user, the service or the engine would drive it, and every
# wait is a bounded wait on a condition. The positions clicked are the client's design
# positions at a screen scale of 1 (1920x1080 at 96 dpi), taken relative to the window they
# belong to wherever the window is a window of its own.

# Not a program of its own: scripts/run runs it (bash scripts/run --help).
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  source "$(dirname "${BASH_SOURCE[0]}")/lib/usage.sh"
  usage_on_help "${BASH_SOURCE[0]}" "$@"
  echo "tour.sh: a part of scripts/run, not run on its own: bash scripts/run --tour (or --headless)" >&2
  exit 2
fi

conf="$HOME/.VeltranoMeeting.conf"
logdir="$HOME/.meeting-client/DEVovaduv"
push=(node "$top/platform/services/push/push-standin.js" --control "$state/push.sock")
xd="$bin/xdrive"
meeting_code=12345678
shots=()
waited=""  # the condition the last failed wait was for

client_log() { cat "$logdir"/launch*.log 2>/dev/null || true; }
meeting_log() { cat "$logdir"/[0-9]*/*.log 2>/dev/null || true; }
meeting_status() { sed -n 's/^MeetingStatus=//p' "$conf" 2>/dev/null | tail -1; }

# wait_for SECONDS DESCRIPTION COMMAND...: polls COMMAND every 0.2 s for at most SECONDS, a
# bound that grows with the build and the machine's load (wait_bound, scripts/lib/processes.sh)
wait_for() {
  local limit what="$2" deadline
  limit="$(wait_bound "$1")"
  deadline=$((SECONDS + limit))
  shift 2
  while ((SECONDS < deadline)); do
    if "$@"; then
      echo "    - $what"
      return 0
    fi
    if [ -n "$client_pid" ] && ! kill -0 "$client_pid" 2>/dev/null; then
      echo "    ! the client ended while waiting for: $what" >&2
      waited="$what (the client ended)"
      return 1
    fi
    sleep 0.2
  done
  echo "    ! not reached within $limit s: $what" >&2
  waited="$what"
  return 1
}

# click_until SECONDS DESCRIPTION X Y COMMAND...: clicks at X,Y until COMMAND holds, waiting
# up to 10 s after each click (a click the client was too busy to take is given again); both
# bounds grow as wait_for's do.
click_until() {
  local limit what="$2" x="$3" y="$4" deadline after settle
  limit="$(wait_bound "$1")"
  deadline=$((SECONDS + limit))
  settle="$(wait_bound 10)"
  shift 4
  while ((SECONDS < deadline)); do
    "$xd" click "$x" "$y" || { waited="a click at $x,$y"; return 1; }
    after=$((SECONDS + settle))
    while ((SECONDS < after)); do
      if "$@"; then
        echo "    - $what"
        return 0
      fi
      if ! kill -0 "$client_pid" 2>/dev/null; then
        waited="$what (the client ended)"
        return 1
      fi
      sleep 0.2
    done
  done
  echo "    ! not reached within $limit s: $what (clicked at $x,$y)" >&2
  waited="$what"
  return 1
}

drawn() {  # drawn FILE [OTHER]: FILE shows something, or when OTHER is given, differs from it
  "$bin/screenshot" "$1" >/dev/null 2>&1 || return 1
  if [ -n "${2:-}" ]; then
    "$bin/screenshot" --differ "$2" "$1" >/dev/null 2>&1
  else
    "$bin/screenshot" --check "$1" >/dev/null 2>&1
  fi
}

# The screenshots are named by the step they belong to: NN-NAME.png, NN being the step's number
# in the tour (or in --steps); every step of the tour saves at least one.
declare -A shot_of=()  # NAME -> its file
last_shot=""
shot() {  # shot NAME [OTHER.png]: the screen as $out/NN-NAME.png once it is drawn (or differs from OTHER)
  local file what
  file="$out/$(printf '%02d' "$number")-$1.png"
  what="screenshot $(basename "$file")"
  [ -z "${2:-}" ] || what="$what (differs from $(basename "$2"))"
  wait_for 30 "$what" drawn "$file" "${2:-}" || return 1
  shots+=("$file")
  shot_of[$1]="$file"
  last_shot="$file"
}

engine() {  # engine COMMAND: one command to the engine stand-in, its reply on stdout
  local bound
  bound="$(wait_bound 10)"
  node -e '
    const c = require("net").createConnection(process.argv[1]);
    let text = "";
    c.on("error", (e) => { console.error("engine socket: " + e.message); process.exit(1); });
    c.on("connect", () => c.write(process.argv[2] + "\n"));
    c.on("data", (d) => { text += d; if (/^(ok|error)/m.test(text)) { process.stdout.write(text); process.exit(/^ok/m.test(text) ? 0 : 1); } });
    setTimeout(() => { process.stdout.write(text); process.exit(1); }, process.argv[3] * 1000);
  ' "$engine_socket" "$1" "$bound"
}
engine_do() {  # engine_do COMMAND: the engine stand-in carries out COMMAND (or the step fails)
  local reply
  if reply="$(engine "$1")"; then
    echo "    - engine: $1"
  else
    echo "    ! engine: $1: $reply" >&2
    waited="the engine stand-in to take: $1"
    return 1
  fi
}
push_do() {  # push_do ARGS...: a command the service pushes to the client
  local reply
  if reply="$("${push[@]}" "$@" 2>&1)"; then
    echo "    - push: $reply"
  else
    echo "    ! push: $reply" >&2
    waited="the push stand-in to push: $*"
    return 1
  fi
}

logged() { client_log | grep -qF "$1"; }
any_logged() { { client_log; meeting_log; } | grep -qF "$1"; }  # in the client's log or a meeting's
meeting_logged() { [ "$(meeting_log | grep -cF "$1")" -ge "${2:-1}" ]; }
standin_logged() { grep -qE "$1" "$standin_log"; }
status_is() { [ "$(meeting_status)" = "$1" ]; }

# --- the screen ---------------------------------------------------------------------------
# sized W H [titled|untitled]: "x y" of each mapped window of exactly W x H, topmost first;
# with a kind, only the windows with a title (the main frame) or without one (masks, popups):
# the main frame and the mask behind a modal popup can both cover the whole display.
sized() {
  "$xd" windows 2>/dev/null | awk -v w="$1" -v h="$2" -v kind="${3:-any}" '
    $4 == w && $5 == h {
      titled = substr($0, index($0, "\"")) != "\"\""
      if (kind == "any" || (kind == "titled") == titled) print $2, $3
    }'
}
shown() { [ -n "$(sized "$@")" ]; }
hidden() { [ -z "$(sized "$@")" ]; }
# The main frame: the display's exact size, with its title.
frame_shown() { shown "$frame_w" "$frame_h" titled; }
at() {  # at W H [KIND]: sets wx wy to the topmost window of W x H
  local where
  where="$(sized "$@" | head -1)"
  [ -n "$where" ] || return 1
  read -r wx wy <<<"$where"
}
pixel() { "$xd" pixel "$1" "$2" 2>/dev/null; }
pixel_is() { [ "$(pixel "$1" "$2")" = "$3" ]; }
pixel_not() { local p; p="$(pixel "$1" "$2")" && [ -n "$p" ] && [ "$p" != "$3" ]; }
# pixel_in W H DX DY COLOUR: the window of W x H shows COLOUR at DX,DY
pixel_in() { at "$1" "$2" && pixel_is $((wx + $3)) $((wy + $4)) "$5"; }
# changed_in W H DX DY COLOUR: the window of W x H is there and shows another colour at DX,DY
changed_in() { at "$1" "$2" && pixel_not $((wx + $3)) $((wy + $4)) "$5"; }

# The client's own windows at a screen scale of 1.
frame_w=1920 frame_h=1080    # the main frame
mask_w=1920 mask_h=1080      # the mask behind a modal popup (message boxes are drawn on it)
more_w=80 more_h=138         # the More menu
settings_w=530 settings_h=660
about_w=680 about_h=432
toolbox_w=392 toolbox_h=520
opener_w=26 opener_h=84      # the buttons at the screen's edges that open the toolbox
call_w=490 call_h=604        # the incoming-call dialog
sharing_bar_w=329 sharing_bar_h=30  # the bar at the top that names the share or the whiteboard
# A message box: white, centred on its mask; its affirmative button.
box_probe=(640 540)
box_yes=(1059 647)
quit_directly=(984 647)  # the quit box's "quit without the update" (its buttons sit to the right)

message_box() { shown "$mask_w" "$mask_h" untitled && pixel_is "${box_probe[@]}" ffffff; }
no_message_box() { hidden "$mask_w" "$mask_h" untitled; }

# The engine's drawing of KEY ("peer sim-1", "desktop"): its window, the newest running one.
drawing_window() {
  engine drawings 2>/dev/null | awk -v kind="${1%% *}" -v key="${1#* }" \
    '$1 == kind && (key == kind || $2 == key) && / running=1/ { sub("window=", "", $3); w = $3 } END { if (w) print w; else exit 1 }'
}
# pattern_in DRAWING UID PX PY [LEFT]: the window the engine draws DRAWING into shows UID's test
# pattern at PX%,PY% of its size (a spot its text and the client's overlays leave free); with
# LEFT, on the 1920 pixels wide display whose left edge is LEFT.
pattern_in() {
  local window colour geometry x y w h state
  window="$(drawing_window "$1")" || return 1
  colour="$(engine "pattern ${2// /%20}" | sed -n 's/^colour //p')"
  geometry="$("$xd" where "$window" 2>/dev/null)" || return 1
  read -r x y w h state <<<"$geometry"
  [ -z "${5:-}" ] || { [ "$x" -ge "$5" ] && [ "$x" -lt $(($5 + 1920)) ]; } || return 1
  [ "$state" = viewable ] && pixel_is $((x + w * $3 / 100)) $((y + h * $4 / 100)) "$colour"
}
# The remote members whose camera is on.
remote_cameras() { engine members | awk '/ local=0/ && / video=1/ { print $1 }'; }
members_drawn() {  # [LEFT]: every remote member with a camera shows its pattern in its tile (on that display)
  local uid any=0
  for uid in $(remote_cameras); do
    pattern_in "peer $uid" "$uid" 75 50 ${1:-} || return 1
    any=1
  done
  [ "$any" = 1 ]
}
joins() { engine "calls joinConference" | grep -c '^ConferenceManager.joinConference'; }
joined_times() { [ "$(joins)" -ge "$1" ]; }

open_more() {  # the More menu from the home bar
  click_until 30 "the More menu is open" 165 1021 shown "$more_w" "$more_h" && at "$more_w" "$more_h"
}
open_toolbox() {  # the toolbox from the button at the screen's left edge (it hides after 15 s idle)
  shown "$toolbox_w" "$toolbox_h" && return 0
  local x y
  read -r x y < <(sized "$opener_w" "$opener_h" | awk '$1 == 0' | head -1) || true
  [ -n "${y:-}" ] || { waited="the toolbox's opener at the left edge"; return 1; }
  click_until 30 "the toolbox is open" $((x + 13)) $((y + 42)) shown "$toolbox_w" "$toolbox_h"
}
# The participants page: the list's background where the home page has its share button,
# and an avatar at the top of the list.
list_colour=222222
orange=ff6b00
on_participants() {
  pixel_in "$toolbox_w" "$toolbox_h" 200 300 "$list_colour" && changed_in "$toolbox_w" "$toolbox_h" 34 89 "$list_colour"
}
on_toolbox_home() { shown "$toolbox_w" "$toolbox_h" && ! on_participants; }
# toolbox_page DESCRIPTION CHECK DX DY: the toolbox's page that CHECK recognises, reached with a
# click at DX,DY in the toolbox. The toolbox hides itself after 15 s without input: a step on it
# that a loaded machine makes slower than that opens it again and tries again (three times at
# most).
toolbox_page() {
  local what="$1" check="$2" dx="$3" dy="$4" attempt
  for attempt in 1 2 3; do
    open_toolbox || return 1
    "$check" && return 0
    at "$toolbox_w" "$toolbox_h" || continue
    "$xd" click $((wx + dx)) $((wy + dy))
    wait_for 10 "$what" "$check" && return 0
  done
  return 1
}
open_participants() { toolbox_page "the participants page shows its list" on_participants 241 29; }

# --- the steps ----------------------------------------------------------------------------
step_start() {
  wait_for 60 "the client started (\"Bootstrap complete.\")" logged "Bootstrap complete." &&
    wait_for 60 "its main window is mapped" frame_shown &&
    shot start
}

step_login() {
  wait_for 60 "the device login reached the account stand-in" standin_logged ' POST /passport/api/v2/token/ -> 200' &&
    wait_for 60 "the launch screen shows the login" logged "Home panel: logged in as" &&
    wait_for 60 "the push channel is joined" standin_logged '^push: client joined' &&
    shot login
}

# The update tip (the About box's size, over a mask): "later" and the orange "update now".
tip_w=680 tip_h=432
tip_later=(233 375)
tip_shown() { shown "$mask_w" "$mask_h" untitled && pixel_in "$tip_w" "$tip_h" 444 375 "$orange"; }
close_tip() {
  at "$tip_w" "$tip_h" &&
    click_until 30 "the tip is closed with \"later\"" $((wx + tip_later[0])) $((wy + tip_later[1])) \
      hidden "$mask_w" "$mask_h" untitled
}
step_update_tip() {
  # The client checks for updates after its login, finds the stand-in's offer, downloads the
  # package, checks its digest and shows the update tip; "later" closes it.
  wait_for 60 "the update check found the offered version" logged "has new version -- 9.0.0.2000" &&
    wait_for 60 "the update tip is shown" tip_shown &&
    shot update-tip &&
    close_tip
}

step_launch() {
  wait_for 30 "nothing covers the launch screen" no_message_box &&
    shot launch
}

# The audio tab's microphone meter lights green segments as the engine's test levels rise.
meter_lit() { at "$settings_w" "$settings_h" && pixel_is $((wx + meter_x)) $((wy + meter_y)) 2ade1b; }
meter_x=370 meter_y=126  # the sixth of its twelve segments: lit from half the scale up
step_settings() {
  open_more || return 1
  click_until 30 "the settings popup is open" $((wx + 40)) $((wy + 23)) shown "$settings_w" "$settings_h" || return 1
  at "$settings_w" "$settings_h" || return 1
  wait_for 30 "the camera preview draws into the popup" pattern_in "preview" "Sim Camera A" 80 80 &&
    shot settings &&
    click_until 30 "the audio tab shows the microphone meter" $((wx + 39)) $((wy + 217)) meter_lit &&
    shot settings-audio &&
    click_until 30 "the settings popup is closed" $((wx + 500)) $((wy + 40)) hidden "$settings_w" "$settings_h"
}

step_about() {
  open_more || return 1
  click_until 30 "the About box is open" $((wx + 40)) $((wy + 115)) shown "$about_w" "$about_h" || return 1
  wait_for 30 "the About box is drawn" pixel_in "$about_w" "$about_h" 10 200 ffffff &&
    shot about &&
    at "$about_w" "$about_h" &&
    click_until 30 "\"check for updates\" finds the offer: the update tip" $((wx + 339)) $((wy + 272)) tip_shown &&
    shot about-update &&
    close_tip &&
    wait_for 30 "the About box is closed" hidden "$about_w" "$about_h"
}

step_join() {
  push_do register &&
    wait_for 30 "the client answered the register" standin_logged 'action register, code 200' &&
    push_do join-code "$meeting_code" &&
    wait_for 60 "in the meeting (MeetingStatus 2)" status_is 2 &&
    echo "MeetingStatus 2" >>"$out/steps.txt" &&
    shot join
}

# The strip of tiles at the bottom (four tiles of 192 x 108 with 1 pixel between them).
strip_w=771 strip_h=108
# The avatar of the member in the strip's fourth tile (Sim 3, camera off) is the one the
# avatar stand-in served, not the default picture (grey, 7e8794, on the tile's 444444).
avatar_on_fourth_tile() {
  at "$strip_w" "$strip_h" &&
    pixel_not $((wx + 3 * 193 + 96)) $((wy + 40)) 7e8794 && pixel_not $((wx + 3 * 193 + 96)) $((wy + 40)) 444444
}
# The title bar shows the lock beside the code: white strokes on the bar's dark body.
lock_shown() {
  local x p
  for ((x = 236; x < 284; x++)); do
    p="$(pixel "$x" 19)" || return 1
    [[ "$p" =~ ^[ef][0-9a-f][ef][0-9a-f][ef][0-9a-f]$ ]] && return 0
  done
  return 1
}
step_meeting() {
  echo "    - the engine's members:"
  engine members | sed 's/^/        /'
  wait_for 60 "every member's camera is drawn in its tile" members_drawn &&
    wait_for 30 "the avatar stand-in served Sim 3's avatar" standin_logged 'GET /avatars/sim-3.png -> 200' &&
    wait_for 30 "Sim 3's tile (camera off) shows that avatar" avatar_on_fourth_tile &&
    engine_do "options locked=1" &&
    wait_for 30 "the host locked the meeting: the title bar shows the lock" lock_shown &&
    shot meeting "${shot_of[launch]:-}"
}

step_participants() {
  open_participants && shot participants "$last_shot" || return 1
  # Back to the home page: its header shows the invitation code again.
  toolbox_page "back on the toolbox's home page" on_toolbox_home 40 29 && shot toolbox-home "$last_shot"
}

highlight_on() {  # highlight_on UID: the speaker's highlight frames UID's tile
  local window geometry
  window="$(drawing_window "peer $1")" || return 1
  geometry="$("$xd" where "$window" 2>/dev/null)" || return 1
  read -r x y w h _ <<<"$geometry"
  sized "$w" "$h" | grep -qx "$x $y"
}
step_speaking() {
  engine_do "speak sim-2" &&
    wait_for 30 "the speaker's highlight is on Sim 2's tile" highlight_on sim-2 &&
    wait_for 30 "Sim 2 is the big video" pattern_in "active" sim-2 75 50 &&
    shot speaking "$last_shot"
}

self_uid() { engine status | sed -n 's/.* self=\([^ ]*\).*/\1/p'; }
# The engine was asked to mute all, and every other member without host rights is muted.
others_muted() {
  engine "calls muteAllAsync" | grep -q '^AudioManager.muteAllAsync' &&
    ! engine members | grep ' local=0' | grep ' role=3' | grep -q ' audio=1'
}
step_mute_all() {
  # The service makes this device the host; the host mutes everybody from the participants page.
  local self
  self="$(self_uid)"
  [ -n "$self" ] || { waited="the engine's own uid"; return 1; }
  engine_do "role $self 1" || return 1
  local attempt asked=0
  for attempt in 1 2 3; do
    open_participants || return 1
    wait_for 10 "the host's \"mute all\" button is drawn" pixel_in "$toolbox_w" "$toolbox_h" 321 484 "$orange" &&
      at "$toolbox_w" "$toolbox_h" || continue
    "$xd" click $((wx + 321)) $((wy + 484))
    if wait_for 10 "\"mute all\" asks to confirm" message_box; then
      asked=1
      break
    fi
  done
  [ "$asked" = 1 ] &&
    shot mute-all-confirm &&
    click_until 30 "confirmed" "${box_yes[@]}" no_message_box &&
    wait_for 30 "the engine muted every member without host rights" others_muted &&
    shot muted "${shot_of[mute-all-confirm]}"
}

# The floating box (at the top right) shows the speaker's video over the share.
floating_video() {
  local window x y w h state
  window="$(drawing_window active)" || return 1
  read -r x y w h state <<<"$("$xd" where "$window" 2>/dev/null)"
  [ "$state" = viewable ] && [ "${x:-0}" -ge 1500 ] && [ "${y:-999}" -lt 300 ] &&
    pixel_not $((x + w * 3 / 4)) $((y + h / 2)) "$(engine "pattern sim-1" | sed -n 's/^colour //p')"
}
step_sharing() {
  engine_do "share sim-1" &&
    wait_for 30 "Sim 1's shared screen is drawn" pattern_in "desktop" sim-1 50 12 &&
    wait_for 30 "the sharing bar names the sharer" shown "$sharing_bar_w" "$sharing_bar_h" &&
    wait_for 30 "the floating box shows the speaker's video over the share" floating_video &&
    shot sharing "$last_shot" &&
    engine_do unshare &&
    wait_for 30 "the share ended: Sim 1 is drawn in its tile again" members_drawn
}

# Every other member's video subscribed into a tile in the newest meeting log (a rejoin
# starts a log of its own).
resubscribed() {
  local newest count
  newest="$(ls -t "$logdir"/[0-9]*/*.log 2>/dev/null | head -1)"
  count="$(grep -c 'subscribeVideo(.*) quality [0-9]* success' "$newest" 2>/dev/null)"
  [ "${count:-0}" -ge "$(engine members | grep -c ' local=0')" ]
}
step_rejoin() {
  local before
  before="$(joins)"
  engine_do "disconnect 4" &&
    wait_for 30 "the client saw the connection loss" meeting_logged "Disconnect, type = signal" &&
    wait_for 30 "the rejoin prompt is shown" message_box &&
    shot connection-lost &&
    click_until 30 "\"rejoin\" is chosen" "${box_yes[@]}" no_message_box &&
    wait_for 60 "the client joined again" joined_times $((before + 1)) &&
    wait_for 60 "back in the meeting (joined twice)" meeting_logged "OnJoined:" 2 &&
    wait_for 60 "the members' videos are subscribed again" resubscribed &&
    wait_for 30 "the big video is drawn again" pattern_in "active" sim-1 75 50 &&
    wait_for 30 "the strip of tiles stands above the frame again: every member is drawn in its tile" members_drawn &&
    status_is 2 &&
    shot rejoined "${shot_of[connection-lost]}"
}

whiteboard_shown() { "$xd" find Whiteboard >/dev/null 2>&1; }
whiteboard_drawn() {
  local id x y w h
  read -r id x y w h < <("$xd" find Whiteboard 2>/dev/null) || return 1
  pixel_is $((x + 5)) $((y + 5)) ffffff
}
step_whiteboard() {
  engine_do "view 2 sim-1" &&
    wait_for 30 "the whiteboard program's window is drawn" whiteboard_drawn &&
    wait_for 30 "the bar at the top says the whiteboard is in use" shown "$sharing_bar_w" "$sharing_bar_h" &&
    wait_for 30 "the speaker's video floats beside it" pattern_in "active" sim-1 75 50 || return 1
  ps -o pid=,comm= --ppid "$client_pid" | awk '$2 == "VexWhiteboard" { print $1 }' >"$out/whiteboard.pid"
  shot whiteboard "$last_shot"
}

# A second display plugged in beside the whiteboard: the members' videos go there (the active
# speaker over the whole display, the strip of members at its foot) while the whiteboard keeps
# the first display; pulled out again, the speaker floats beside the whiteboard once more.
step_second_display() {
  if [ -z "${VELTRANO_RFB_SOCKET:-}" ]; then
    waited="the tour's own display server, which can plug in a second display"
    return 1
  fi
  "$xd" displays 2 $(($(wait_bound 10) * 1000)) || { waited="a second display plugged in (xdrive displays 2)"; return 1; }
  echo "    - a second display is plugged in"
  wait_for 30 "the active speaker fills the second display" pattern_in "active" sim-1 75 50 1920 &&
    wait_for 30 "the members' tiles stand on the second display" members_drawn 1920 &&
    wait_for 30 "the whiteboard keeps the first display" whiteboard_drawn &&
    shot second-display "$last_shot" || return 1
  "$xd" displays 1 $(($(wait_bound 10) * 1000)) || { waited="the second display pulled out (xdrive displays 1)"; return 1; }
  echo "    - the second display is pulled out"
  wait_for 30 "the speaker's video floats beside the whiteboard again" pattern_in "active" sim-1 75 50 0
}

step_cancel() {
  push_do cancel &&
    wait_for 60 "left the meeting (MeetingStatus 0)" status_is 0 &&
    echo "MeetingStatus 0" >>"$out/steps.txt" &&
    wait_for 30 "the whiteboard program ended with the meeting" bash -c "! '$xd' find Whiteboard >/dev/null 2>&1" &&
    wait_for 30 "the launch screen's window is back" frame_shown &&
    shot left
}

call_drawn() { pixel_in "$call_w" "$call_h" 20 300 ffffff; }
step_call() {
  # The incoming-call dialog, started as the component outside the client starts it; the
  # user answers (exit code 5100, of which a parent sees the low eight bits: 236).
  "$bin/call-dialog" -F "Sim 1" >"$out/call-dialog.log" 2>&1 &
  call_pid=$!
  echo "$call_pid" >"$out/call-dialog.pid"
  wait_for 30 "the incoming-call dialog is drawn" call_drawn &&
    shot call "$last_shot" &&
    at "$call_w" "$call_h" &&
    click_until 30 "answered: the dialog ended" $((wx + 325)) $((wy + 494)) bash -c "! kill -0 $call_pid 2>/dev/null" || return 1
  local rc=0
  wait "$call_pid" || rc=$?
  call_pid=""
  echo "call-dialog exit code $rc" >>"$out/steps.txt"
  [ "$rc" = 236 ] || { waited="the dialog's answer exit code 236 (it ended with $rc)"; return 1; }
}

client_ended() { ! kill -0 "$client_pid" 2>/dev/null; }
step_quit() {
  # The home bar's quit button; the downloaded update is offered first, "no" quits.
  click_until 30 "quitting offers the downloaded update" 45 1021 message_box &&
    shot quit-offer &&
    click_until 30 "\"quit directly\": the client ends" "${quit_directly[@]}" client_ended || return 1
  local rc=0
  wait "$client_pid" || rc=$?
  client_pid=""
  echo "client exit code $rc" >>"$out/steps.txt"
  [ "$rc" = 0 ] || { waited="the client's exit code 0 (it ended with $rc)"; return 1; }
}

stop_client() {  # stop_client SECONDS: SIGTERM; the client must end within SECONDS with status 0
  echo "    - SIGTERM to the client"
  kill -TERM "$client_pid"
  wait_for "$1" "the client ended" client_ended || return 1
  local rc=0
  wait "$client_pid" || rc=$?
  client_pid=""
  echo "client exit code $rc" >>"$out/steps.txt"
  [ "$rc" = 0 ] || { waited="the client's exit code 0 (it ended with $rc)"; return 1; }
}

step_stop_in_prompt() {
  # A service manager stops the client while the rejoin prompt is open: the client leaves the
  # meeting, asks nothing (not even about the downloaded update), releases the engine and ends
  # with status 0.
  engine_do "disconnect 4" &&
    wait_for 30 "the client saw the connection loss" meeting_logged "Disconnect, type = signal" &&
    wait_for 30 "the rejoin prompt is shown" message_box &&
    shot connection-lost || return 1
  stop_client 30 || return 1
  local engine_log=("$HOME"/.meeting-client/vexme/*.log)
  wait_for 5 "the prompt was closed" any_logged "Quit: closing a modal window." &&
    wait_for 5 "the meeting was left" grep -qs 'ConferenceManager.leaveConference' "${engine_log[@]}" &&
    wait_for 5 "the engine was released" grep -qs 'engine destroyed' "${engine_log[@]}"
}

step_stop_in_whiteboard() {
  # A service manager stops the client while the whiteboard view shows: the client kills the
  # whiteboard program, ends with status 0 (within a second in a plain build; the bound below
  # leaves room for a sanitizer build) and shows nothing on the way (no box waits for an
  # answer).
  engine_do "view 2 sim-1" &&
    wait_for 30 "the whiteboard program's window is drawn" whiteboard_drawn || return 1
  local board
  board="$(ps -o pid=,comm= --ppid "$client_pid" | awk '$2 == "VexWhiteboard" { print $1 }')"
  stop_client 15 || return 1
  # Gone, or a zombie its new parent has not reaped yet: ended either way.
  [ -z "$board" ] || wait_for 5 "the whiteboard program ended" bash -c "! ps -o stat= -p $board | grep -qv Z"
}

# --- the tour -----------------------------------------------------------------------------
steps=(
  "start:the client starts"
  "login:the device logs in at the account stand-in and joins the push channel"
  "update-tip:the update check after the login finds the stand-in's offer"
  "launch:the launch screen"
  "settings:More > Settings with the camera preview"
  "about:More > About, checking for updates"
  "join:a join by code pushed by the service"
  "meeting:the meeting with the members drawn in their tiles"
  "participants:the toolbox's participants page"
  "speaking:a member speaks (highlight)"
  "mute-all:the host mutes everybody"
  "sharing:a member shares its screen"
  "rejoin:the connection is lost; rejoin"
  "whiteboard:the whiteboard view with the whiteboard program"
  "second-display:a second display plugged in beside the whiteboard, then pulled out"
  "cancel:a cancel pushed by the service leaves the meeting"
  "call:the incoming-call dialog, answered"
  "quit:quit from the home bar"
)
# Steps that only a list of chosen steps (scripts/run --steps) runs.
other_steps=(
  "stop-in-prompt:SIGTERM while the rejoin prompt is open ends the client"
  "stop-in-whiteboard:SIGTERM while the whiteboard view shows ends the client"
)
if [ -n "${chosen_steps:-}" ]; then
  [ "$docs" = 0 ] || { echo "run: --docs needs the whole tour (no --steps)" >&2; exit 2; }
  known=("${steps[@]}" "${other_steps[@]}")
  steps=()
  for name in ${chosen_steps//,/ }; do
    found=""
    for entry in "${known[@]}"; do
      [ "${entry%%:*}" = "$name" ] && found="$entry"
    done
    [ -n "$found" ] || { echo "run: no tour step $name" >&2; exit 2; }
    steps+=("$found")
  done
fi

# The tour's device accepted the user agreement before: its notice would cover every screen.
if ! grep -qs '^AgreementVersion=20200501$' "$conf"; then
  (umask 077 && printf 'AgreementVersion=20200501\n' >>"$conf")
fi
echo "Tour on display $DISPLAY; screenshots and logs go to $out"
env "${client_env[@]}" "$client" >"$out/client-stdout.log" 2>&1 &
client_pid=$!
echo "$client_pid" >"$out/client.pid"
echo "$standin_pid" >"$out/service-standin.pid"
: >"$out/steps.txt"

failed=""
number=0
for entry in "${steps[@]}"; do
  name="${entry%%:*}"
  title="${entry#*:}"
  number=$((number + 1))
  if [ -n "$failed" ]; then
    break
  fi
  echo "Step $number/${#steps[@]} $name: $title"
  waited=""
  if "step_${name//-/_}"; then
    echo "reached $name" >>"$out/steps.txt"
  else
    failed="$name ($title): ${waited:-a check of the step failed}"
    # What was on the screen, for a look.
    "$bin/screenshot" "$out/failed-$name.png" >/dev/null 2>&1 || true
    { "$xd" windows; echo "--- engine"; engine status; engine members; engine drawings; } >"$out/failed-$name-state.txt" 2>&1 || true
  fi
done

if [ -n "$client_pid" ]; then
  echo "  - ending the client (SIGTERM)"
  stop_pid "$client_pid" 30
  client_pid=""
fi
stop_pid "$call_pid" 10
call_pid=""
stop_pid "$standin_pid" 15
standin_pid=""

for log in "$logdir"/launch*.log; do
  [ -e "$log" ] && cp "$log" "$out/"
done
for log in "$logdir"/[0-9]*/*.log; do
  [ -e "$log" ] && cp "$log" "$out/meeting-$(basename "$(dirname "$log")")-$(basename "$log")"
done
echo
echo "Screenshots:"
for file in "${shots[@]}"; do echo "  $file"; done
echo "Client logs: $logdir (copied to $out)"
echo "Service stand-in log: $standin_log"
echo "Steps reached: $(sed -n 's/^reached //p' "$out/steps.txt" | tr '\n' ' ')"
if [ -n "$failed" ]; then
  echo "run: the tour stopped at step $failed (screen: $out/failed-${failed%% *}.png)" >&2
  exit 1
fi

if [ "$docs" = 1 ]; then
  # The README's pictures: a third of the size.
  for name in launch settings meeting participants sharing call; do
    "$bin/screenshot" --shrink 3 "${shot_of[$name]}" "$top/docs/$name.png"
  done
fi
echo "Tour complete."
