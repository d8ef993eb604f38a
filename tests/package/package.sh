#!/usr/bin/env bash
# Builds the packages of the build in BIN_DIR with scripts/package and checks them.
#
#   package.sh SOURCE_DIR BIN_DIR
set -uo pipefail
top="$1"
bin="$2"
work="$(mktemp -d "${TMPDIR:-/tmp}/veltrano-package-XXXXXX")"
client_pid=""
cleanup() {
  [ -n "$client_pid" ] && kill -KILL "$client_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
check() {  # check DESCRIPTION COMMAND...
  local what="$1"
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

bash "$top/scripts/package" --bin "$bin" --out "$work/out" >"$work/built" 2>"$work/package.log" ||
  { echo "FAILED: scripts/package"; cat "$work/package.log"; exit 1; }
client="$(sed -n 1p "$work/built")"
engine="$(sed -n 2p "$work/built")"
check "two packages are built" test -f "$client" -a -f "$engine"

dpkg-deb --info "$client" >"$work/info"
# The paths (of a link: its own, not its target's).
dpkg-deb --contents "$client" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents"
dpkg-deb --contents "$engine" | awk '{print $6}' | sed 's|^\./|/|' >"$work/engine-contents"
field() { sed -n "s/^ $1: //p" "$work/info"; }
check "the client package is named and versioned" \
  test "$(field Package) $(field Version)" = "veltrano-meeting $(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$bin/../CMakeCache.txt")"
for dep in libwxgtk3.2-1 libwxgtk-webview3.2-1 libpoconetssl80 libssl3 libgtk-3-0 libvexmediaengine fonts-noto-cjk; do
  check "it depends on $dep" bash -c "grep -q '^ Depends:.*\\b$dep\\b' '$work/info'"
done
for path in /usr/lib/veltrano-meeting/meeting-client /usr/lib/veltrano-meeting/call-dialog \
  /usr/lib/veltrano-meeting/libveltrano_webpage.so /etc/veltrano-meeting/deployment.json \
  /usr/lib/veltrano-meeting/res/call_in.wav /usr/lib/veltrano-meeting/res/fonts.conf \
  /usr/lib/veltrano-meeting/res/meeting/answer_circle.png /usr/lib/veltrano-meeting/res/meeting/home_about_logo.png \
  /usr/lib/veltrano-meeting/locale/zh_CN/LC_MESSAGES/zh_CN.mo /usr/lib/veltrano-meeting/locale/zh_TW/LC_MESSAGES/zh_TW.mo \
  /usr/share/applications/veltrano-meeting.desktop /usr/share/icons/hicolor/192x192/apps/veltrano-meeting.png \
  /usr/share/doc/veltrano-meeting/copyright /usr/share/man/man1/veltrano-meeting.1.gz; do
  check "it holds $path" grep -qx "$path" "$work/contents"
done
dpkg-deb --contents "$client" | sed -n 's|^l.* \./\(.*\) -> \(.*\)$|/\1 -> \2|p' >"$work/links"
check "the deployment settings are a configuration file under /etc" \
  test "$(dpkg-deb --info "$client" conffiles)" = /etc/veltrano-meeting/deployment.json
check "the program reads them through a link of the package" \
  grep -qx '/usr/lib/veltrano-meeting/deployment.json -> /etc/veltrano-meeting/deployment.json' "$work/links"
check "veltrano-meeting on the PATH starts the client" \
  grep -qx '/usr/bin/veltrano-meeting -> ../lib/veltrano-meeting/meeting-client' "$work/links"
check "the desktop entry starts the command" bash -c "dpkg-deb --fsys-tarfile '$client' | tar -xO ./usr/share/applications/veltrano-meeting.desktop | grep -qx 'Exec=/usr/bin/veltrano-meeting'"
# The packaged settings are the template: the development file's structure, and none of the
# values meant for the local stand-ins (addresses on this machine, development identifiers and keys).
dpkg-deb --fsys-tarfile "$client" | tar -xO ./etc/veltrano-meeting/deployment.json >"$work/deployment.json"
check "the packaged settings hold no value of the development settings" python3 - "$top/deployment.json" "$work/deployment.json" <<'PY'
import json, sys
dev, packaged = (json.load(open(p)) for p in sys.argv[1:3])
text = open(sys.argv[2]).read()
def leaves(node, path=""):
    if isinstance(node, dict):
        for key, value in node.items():
            yield from leaves(value, path + "/" + key)
    elif isinstance(node, list):
        for index, value in enumerate(node):
            yield from leaves(value, path + "/" + str(index))
    else:
        yield path, node
dev_leaves, packaged_leaves = dict(leaves(dev)), dict(leaves(packaged))
problems = [p for p in dev_leaves if p not in packaged_leaves] + [p for p in packaged_leaves if p not in dev_leaves]
for path, value in dev_leaves.items():
    last = path.rsplit("/", 1)[-1]
    if isinstance(value, str) and value and last not in ("comment", "name") and "example" not in value and value in text:
        problems.append(path + " keeps its development value")
problems += ["a local address" for marker in ("127.0.0.1", "localhost") if marker in text]
print("\n".join(problems))
sys.exit(1 if problems else 0)
PY
check "the engine is not part of it" bash -c "! grep -q libVexMediaEngine '$work/contents'"
check "the engine package holds the engine beside the programs" \
  grep -qx /usr/lib/veltrano-meeting/libVexMediaEngine.so "$work/engine-contents"
check "everything installs under its own folder, its command, settings, desktop entry, icon and documents" \
  bash -c "! grep -hvE '^/(usr/lib/veltrano-meeting|etc/veltrano-meeting|usr/bin/veltrano-meeting|usr/share/(applications|icons/hicolor|man/man1/veltrano-meeting\.1\.gz|doc/(veltrano-meeting|libvexmediaengine)))(/|$)|^/(usr/?|usr/lib/?|usr/bin/?|etc/?|usr/share/?|usr/share/doc/?|usr/share/icons/?|usr/share/man/?|usr/share/man/man1/?)?$' '$work/contents' '$work/engine-contents' | grep ."
check "files belong to root" bash -c "dpkg-deb --contents '$client' | awk '{print \$2}' | sort -u | grep -qx root/root"

if command -v lintian >/dev/null 2>&1; then
  lintian --no-tag-display-limit "$client" "$engine" >"$work/lintian" 2>&1
  check "lintian reports nothing" bash -c "! grep -q '^[EW]:' '$work/lintian'"
  grep '^[EW]:' "$work/lintian" | head -20
else
  echo "FAILED: lintian is missing (run scripts/install-deps)"
  failures=$((failures + 1))
fi

# Extracted side by side, the programs find their libraries, resources and catalogues.
root="$work/root"
dpkg-deb -x "$client" "$root"
dpkg-deb -x "$engine" "$root"
app="$root/usr/lib/veltrano-meeting"
export HOME="$work/home"
export XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$HOME"
bash "$top/tests/view/widget/private-display.sh" --plain "$app/call-dialog" >/dev/null 2>"$work/dialog.err"
rc=$?
check "the extracted call-dialog runs (no inviter: status 255 and its usage)" \
  bash -c "[ $rc = 255 ] && grep -q 'Usage: call-dialog' '$work/dialog.err'"
check "no program records a build path" bash -c "! readelf -d '$app/meeting-client' '$app/call-dialog' | grep -E 'RUNPATH|RPATH' | grep -qE '\\[/|:/'"

cat >"$work/start.sh" <<START
#!/usr/bin/env bash
# On the private display: the extracted client until its launch screen shows, then SIGTERM.
"$app/meeting-client" >"$work/client.out" 2>&1 &
pid=\$!
echo \$pid >"$work/client.pid"
deadline=\$((SECONDS + 60))
while ((SECONDS < deadline)); do  # bounded in time: a poll may itself be slow under load
  cat "$HOME"/.meeting-client/DEVovaduv/launch*.log 2>/dev/null | grep -q 'Bootstrap complete.' && break
  kill -0 \$pid 2>/dev/null || break
  sleep 0.1
done
cat "$HOME"/.meeting-client/DEVovaduv/launch*.log 2>/dev/null | grep -q 'Bootstrap complete.' || exit 3
# The screen shows the launch screen once painted: a picture of more than one colour.
deadline=\$((SECONDS + 30))
while ((SECONDS < deadline)); do
  "$bin/screenshot" "$work/launch.png" >/dev/null && "$bin/screenshot" --check "$work/launch.png" >/dev/null && break
  sleep 0.1
done
"$bin/screenshot" --check "$work/launch.png" || exit 4
kill -TERM \$pid
wait \$pid
START
bash "$top/tests/view/widget/private-display.sh" --plain bash "$work/start.sh"
rc=$?
check "the extracted client starts to its launch screen and ends on SIGTERM (step $rc)" test "$rc" = 0
if [ "$rc" != 0 ]; then
  cat "$work/client.out"
  cat "$HOME"/.meeting-client/DEVovaduv/launch*.log 2>/dev/null | tail -20
fi

[ "$failures" = 0 ] || exit 1
echo PASSED
