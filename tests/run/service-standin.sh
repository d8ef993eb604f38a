#!/usr/bin/env bash
# The program service-standin on its own: its local certificate authority (made once, in a
# private folder, trusted by a verifying client), what it serves beside the account services,
# the push channel's token check, a request log without queries, and the exit on a taken port.
#
#   service-standin.sh BIN_DIR
set -uo pipefail
bin="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/veltrano-standin-XXXXXX")"
pid=""
cleanup() {
  if [ -n "$pid" ]; then
    kill -TERM "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home"
export XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$HOME"
state="$XDG_CACHE_HOME/veltrano-standin"
failures=0
check() {  # check DESCRIPTION COMMAND...
  local what="$1"
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

start() {  # start LOG [OPTION...]: a stand-in on ports from the OS; its settings in $work/ports.json
  "$bin/service-standin" --free-ports "$work/ports.json" "${@:2}" >"$1" 2>&1 &
  pid=$!
  for ((i = 0; i < 300; i++)); do
    grep -qx ready "$1" && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "the stand-in did not start:"; cat "$1"; exit 1
}
stop() {
  kill -TERM "$pid"
  wait "$pid"
  local rc=$?
  pid=""
  return $rc
}
port_of() { sed -n "s|.*\"$1\": *\"https\?://127.0.0.1:\([0-9]*\).*|\1|p" "$work/ports.json" | head -1; }
get() { curl -s --cacert "$state/ca/ca.pem" "$@"; }

start "$work/first.log"
web="$(port_of webHost)"
links="$(port_of shortLinkHost)"
updates="$(port_of updateHost)"
mode() { stat -c %a "$1"; }
check "the state and CA folders are private" test "$(mode "$state")$(mode "$state/ca")" = 700700
check "the server key is private" test "$(mode "$state/ca/server.key")" = 600
check "a verifying client accepts the served certificate" \
  bash -c "curl -s -f --cacert '$state/ca/ca.pem' -o '$work/a.png' https://127.0.0.1:$web/avatars/guest.png && head -c 4 '$work/a.png' | grep -q PNG"
check "update information: no update" \
  bash -c "curl -s --cacert '$state/ca/ca.pem' https://127.0.0.1:$updates/api/v1/update | grep -q '\"hasUpdate\":false'"
check "the short link names the device" \
  bash -c "curl -s --cacert '$state/ca/ca.pem' 'https://127.0.0.1:$links/$(sed -n 's/.*"controlLinkCode": *"\([^"]*\)".*/\1/p' "$work/ports.json")?teamControl&sv/ep-1&Room%201' | grep -q 'sv/ep-1&amp;Room 1'"
upgrade=(--http1.1 -i -H "Connection: Upgrade" -H "Upgrade: websocket" -H "Sec-WebSocket-Version: 13"
         -H "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==")
check "the push channel refuses a wrong token" \
  bash -c "curl -s --max-time 10 --cacert '$state/ca/ca.pem' ${upgrade[*]@Q} 'https://127.0.0.1:$web/socket.io/?EIO=3&transport=websocket&accessToken=not-issued' | head -1 | grep -qE ' 40[03] '"
for ((i = 0; i < 50; i++)); do grep -q 'refused a connection: wrong access token' "$work/first.log" && break; sleep 0.1; done
check "the push stand-in says why" grep -q 'refused a connection: wrong access token' "$work/first.log"
check "every request is logged without its query" \
  bash -c "grep -qE ':$web GET /avatars/guest.png -> 200' '$work/first.log' && grep -qE ':$web GET /socket.io/ -> push channel' '$work/first.log' && ! grep -q 'not-issued' '$work/first.log'"
check "the push control socket is private" test "$(mode "$state/push.sock")" = 600

# A second program on the same ports: it names the taken port and ends with exit code 1.
"$bin/service-standin" --deployment "$work/ports.json" --no-push >"$work/taken.log" 2>&1
rc=$?
check "a taken port ends it with exit code 1" test "$rc" = 1
check "and it names the port" grep -qE "cannot listen on 127.0.0.1:[0-9]+" "$work/taken.log"
check "the first one keeps serving" bash -c "curl -s -f --cacert '$state/ca/ca.pem' -o /dev/null https://127.0.0.1:$web/avatars/x.png"
check "it ends on SIGTERM with exit code 0" stop
node_pid="$(sed -n 's/.*(node process \([0-9]*\)).*/\1/p' "$work/first.log")"
check "and its push stand-in with it" bash -c "[ -n '$node_pid' ] && ! ps -o args= -p '$node_pid' | grep -q push-standin"

# A second start keeps the certificate authority.
sum="$(sha256sum <"$state/ca/ca.pem")"
printf 'a package of the client' >"$work/client.deb"
start "$work/second.log" --update-package "$work/client.deb" --update-version 3.0.2.2000
updates="$(port_of updateHost)"
get "https://127.0.0.1:$updates/api/v1/update" >"$work/offer.json"
get -o "$work/served.deb" "https://127.0.0.1:$updates/packages/update.deb"
check "with --update-package the update information offers it" \
  bash -c "grep -q '\"hasUpdate\":true' '$work/offer.json' && grep -q '\"targetVersionCode\":\"3.0.2.2000\"' '$work/offer.json' && grep -q \"\\\"fileMd5\\\":\\\"\$(md5sum <'$work/client.deb' | cut -c1-32)\\\"\" '$work/offer.json'"
check "and serves the package itself" cmp -s "$work/client.deb" "$work/served.deb"
check "the CA is made once" grep -q 'made a local certificate authority' "$work/first.log"
check "and kept afterwards" bash -c "! grep -q 'made a local certificate authority' '$work/second.log' && [ '$sum' = \"\$(sha256sum <'$state/ca/ca.pem')\" ]"
stop

[ "$failures" = 0 ] || { echo "--- first log"; cat "$work/first.log"; exit 1; }
echo PASSED
