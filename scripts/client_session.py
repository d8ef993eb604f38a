"""The real meeting-client driven from outside, as the owner of a device runs it.

A session starts a private Xvfb (1920x1080 at 96 dpi), the service and push stand-ins on ports
the system gives, and a copy of meeting-client beside its engine library in a fresh HOME; it
waits until the client has logged in and joined the push channel. The meeting is then joined the
way a remote control does it (a "join-code" pushed to the client), its members are added on the
engine stand-in's control socket, and it is left with a pushed "cancel". What is measured is the
client's process (and the X server's) as /proc shows it.

    with ClientSession(bin_dir, cores="0,1") as s:    # window_manager="openbox", compositor="xcompmgr"
        s.join_meeting(members=9)
        ...  s.rss_kb(), s.cpu_ticks(), s.wakeups(), s.drawings()
        s.leave_meeting()

Every wait is bounded: a step that does not happen raises RuntimeError naming it.
"""
import os
import re
import select
import shutil
import socket
import subprocess
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PUSH_STANDIN = os.path.join(TOP, "platform", "services", "push", "push-standin.js")
# The log folder of the device the stand-in's deployment names.
LOG_DIR = os.path.join(".meeting-client", "DEVovaduv")


def wait_for(predicate, timeout, what, step=0.05):
    """Polls the predicate until it holds; RuntimeError(what) after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        if predicate():
            return
        if time.monotonic() >= deadline:
            raise RuntimeError(f"not reached within {timeout:g} s: {what}")
        time.sleep(step)


def start_xvfb(timeout=30, cores=None):
    """A private Xvfb (on those cores, when given): (server process, display name)."""
    read_end, write_end = os.pipe()
    pinned = ["taskset", "-c", cores] if cores else []
    server = subprocess.Popen(pinned + ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24", "-dpi",
                               "96", "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as numbers:
        # The server writes its display number once it takes connections (or exits: no number).
        ready, _, _ = select.select([numbers], [], [], timeout)
        number = numbers.readline().strip() if ready else ""
    if not number:
        server.kill()
        server.wait()
        raise RuntimeError("Xvfb did not start")
    return server, ":" + number


def ticks(pid):
    """utime + stime of a process (all its threads), in clock ticks."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def context_switches(pid):
    """Voluntary and involuntary context switches over all the threads of a process: each one a
    thread going to sleep and being woken (or preempted)."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    return total


def stop_process(process, timeout=15):
    """SIGTERM, then SIGKILL after `timeout` seconds."""
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class ClientSession:
    def __init__(self, bin_dir, cores=None, window_manager=None, env=None, keep_dir=None, compositor=None):
        self.bin_dir = bin_dir
        self.cores = cores
        self.window_manager = window_manager
        self.compositor = compositor  # a compositing manager's command (xcompmgr), or None
        self.extra_env = env or {}
        self.keep_dir = keep_dir
        self.processes = []
        self.client = None
        self.pid = None
        self.xserver_pid = None

    # --- start and stop ---------------------------------------------------------------------------------

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def _start(self):
        self.dir = tempfile.mkdtemp(prefix="client-session-")
        self.home = os.path.join(self.dir, "home")
        state = os.path.join(self.home, ".cache", "veltrano-standin")
        os.makedirs(state, mode=0o700)
        os.chmod(self.home, 0o700)
        self.engine_socket = os.path.join(state, "engine.sock")
        self.push_socket = os.path.join(state, "push.sock")
        self.config = os.path.join(self.home, ".VeltranoMeeting.conf")
        with open(self.config, "w") as f:
            f.write("AgreementVersion=20200501\n")  # the user agreed to the terms before
        os.chmod(self.config, 0o600)

        # The X server draws what the client asks: it runs on the client's cores.
        xserver, self.display = start_xvfb(cores=self.cores)
        self.processes.append(xserver)
        self.xserver_pid = xserver.pid
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XAUTHORITY")}
        self.env.update(HOME=self.home, DISPLAY=self.display, NO_AT_BRIDGE="1", LANG="C.UTF-8")
        pinned = ["taskset", "-c", self.cores] if self.cores else []
        for manager in (self.window_manager, self.compositor):
            if manager:
                self.processes.append(subprocess.Popen(pinned + [manager], env=self.env, stdout=subprocess.DEVNULL,
                                                       stderr=subprocess.DEVNULL))

        # A private copy of the client beside deployment settings that name the ports served.
        copy = os.path.join(self.dir, "client")
        os.mkdir(copy)
        for name in ("meeting-client", "libVexMediaEngine.so"):
            shutil.copy2(os.path.join(self.bin_dir, name), copy)
        for shared in ("res", "locale", "kw"):
            if os.path.exists(os.path.join(self.bin_dir, shared)):
                os.symlink(os.path.join(self.bin_dir, shared), os.path.join(copy, shared))
        self.standin_log = os.path.join(self.dir, "standin.log")
        with open(self.standin_log, "w") as log:
            standin = subprocess.Popen([os.path.join(self.bin_dir, "service-standin"), "--free-ports",
                                        os.path.join(copy, "deployment.json")], env=self.env, stdout=log,
                                       stderr=subprocess.STDOUT)
        self.processes.append(standin)
        wait_for(lambda: "ready" in self._standin_lines() or standin.poll() is not None, 60, "service stand-in")
        if standin.poll() is not None:
            raise RuntimeError("the service stand-in ended: " + " | ".join(self._standin_lines()[-5:]))
        ca = self._standin_value("CA certificate: ")
        self.avatars = self._standin_value("avatars: ")

        client_env = dict(self.env, SSL_CERT_FILE=ca, VEXME_SIM_SOCKET=self.engine_socket,
                          VEXME_SIM_AVATARS=self.avatars, **self.extra_env)
        command = [os.path.join(copy, "meeting-client")]
        if self.cores:
            command = ["taskset", "-c", self.cores] + command
        self.client_log = open(os.path.join(self.dir, "client.log"), "w")
        self.client = subprocess.Popen(command, env=client_env, cwd=copy, stdout=self.client_log,
                                       stderr=subprocess.STDOUT)
        self.processes.append(self.client)
        self.pid = self.client.pid  # taskset execs the client in place
        self._expect_log("Bootstrap complete.", 60)
        self._expect_log("Home panel: logged in as", 60)
        wait_for(lambda: any(l.startswith("push: client joined") for l in self._standin_lines()), 60,
                 "the client joined the push channel")

    def close(self):
        for process in reversed(self.processes):
            stop_process(process)
        self.processes = []
        if getattr(self, "client_log", None):
            self.client_log.close()
        if getattr(self, "dir", None):
            if self.keep_dir:
                shutil.copytree(self.dir, self.keep_dir, symlinks=True, dirs_exist_ok=True)
            shutil.rmtree(self.dir, ignore_errors=True)

    # --- what the stand-ins and the client say --------------------------------------------------------

    def _standin_lines(self):
        with open(self.standin_log, errors="replace") as f:
            return f.read().splitlines()

    def _standin_value(self, prefix):
        return next(l[len(prefix):] for l in self._standin_lines() if l.startswith(prefix))

    def log_contains(self, text):
        folder = os.path.join(self.home, LOG_DIR)
        try:
            names = [n for n in os.listdir(folder) if n.startswith("launch") and n.endswith(".log")]
        except FileNotFoundError:
            return False
        for name in names:
            with open(os.path.join(folder, name), errors="replace") as f:
                if text in f.read():
                    return True
        return False

    def _expect_log(self, text, timeout):
        self.wait_for(lambda: self.log_contains(text), timeout, f'the client logs "{text}"')

    def wait_for(self, predicate, timeout, what):
        """As wait_for, and fails at once when the client has ended."""
        def check():
            if self.client.poll() is not None:
                raise RuntimeError(f"the client ended (exit {self.client.returncode}) before: {what}")
            return predicate()
        wait_for(check, timeout, what)

    def meeting_status(self):
        try:
            with open(self.config, errors="replace") as f:
                values = re.findall(r"^MeetingStatus=(\S*)", f.read(), re.M)
        except FileNotFoundError:
            return None
        return values[-1] if values else None

    # --- control sockets --------------------------------------------------------------------------------

    def engine(self, command, timeout=10):
        """One command to the engine stand-in's control socket: its reply (RuntimeError on "error")."""
        with socket.socket(socket.AF_UNIX) as s:
            s.settimeout(timeout)
            s.connect(self.engine_socket)
            s.sendall((command + "\n").encode())
            reply, deadline = b"", time.monotonic() + timeout
            while time.monotonic() < deadline:
                data = s.recv(65536)
                if not data:
                    break
                reply += data
                if re.search(rb"^(ok|error)", reply, re.M):
                    break
        text = reply.decode(errors="replace")
        if not re.search(r"^ok", text, re.M):
            raise RuntimeError(f"engine stand-in: {command}: {text.strip() or 'no answer'}")
        return text

    def drawings(self):
        """The engine stand-in's drawings: one dict per line: "kind" (peer, active, preview, share),
        "key" (the member drawn) and the line's key=value fields (window, quality, frames, running)."""
        result = []
        for line in self.engine("drawings").splitlines():
            words = line.split()
            if not words or words[0] in ("ok", "error") or "=" in words[0]:
                continue
            fields = dict(w.split("=", 1) for w in words[1:] if "=" in w)
            fields["kind"] = words[0]
            fields["key"] = words[1] if len(words) > 1 and "=" not in words[1] else ""
            result.append(fields)
        return result

    def push(self, *command):
        subprocess.run(["node", PUSH_STANDIN, "--control", self.push_socket] + list(command), env=self.env,
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)

    # --- a meeting --------------------------------------------------------------------------------------

    def peers_drawn(self):
        """The peers' video drawings that run and have drawn a frame."""
        return [d for d in self.drawings() if d["kind"] == "peer" and d.get("running") == "1"
                and d.get("frames", "0") != "0"]

    def join_meeting(self, members=9, streams=None, timeout=60):
        """Joins as a remote control does, with every simulated member's camera on, and adds members
        up to `members` in all (the device itself counted); waits until `streams` peers' videos are
        drawn (by default 3: what the speaker layout shows on the client's screen at first)."""
        self.push("register")
        self.push("join-code", "12345678")
        self.wait_for(lambda: self.meeting_status() == "2", timeout, "in the meeting")
        # The engine's own meeting has three simulated members; the third starts with its camera off.
        self.engine("video sim-3 on")
        for n in range(4, members):
            self.engine(f"add sim-{n} name=Sim%20{n} avatar={self.avatars}sim-{n}.png")
        want = 3 if streams is None else streams
        self.wait_for(lambda: len(self.peers_drawn()) >= want, timeout, f"{want} peers' videos drawn")

    def leave_meeting(self, timeout=60):
        self.push("cancel")
        self.wait_for(lambda: self.meeting_status() == "0", timeout, "out of the meeting")

    # --- measures ---------------------------------------------------------------------------------------

    def rss_kb(self):
        with open(f"/proc/{self.pid}/status") as f:
            return next(int(l.split()[1]) for l in f if l.startswith("VmRSS:"))

    def cpu_ticks(self):
        """(the client's, the X server's) CPU time so far, in clock ticks."""
        return ticks(self.pid), ticks(self.xserver_pid)

    def wakeups(self):
        return context_switches(self.pid)

    def sleep_alive(self, seconds):
        """Lets `seconds` pass, checking that the client lives on."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.client.poll() is not None:
                raise RuntimeError(f"the client ended (exit {self.client.returncode})")
            time.sleep(min(0.2, max(0.0, deadline - time.monotonic())))


if __name__ == "__main__":
    # A module of scripts/bench, not a program: run on its own it only says how it is used.
    import sys
    if sys.argv[1:2] in (["--help"], ["-h"]):
        print(__doc__.strip())
        sys.exit(0)
    print("client_session.py: a module of scripts/bench (python3 scripts/client_session.py --help)", file=sys.stderr)
    sys.exit(2)
