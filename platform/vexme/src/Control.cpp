// Text commands of the stand-in and the Unix socket that serves them to a running client's
// test scripts. One command a line; the reply ends with a line beginning "ok" or "error".
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "Core.h"

namespace VexME {
namespace Sim {

namespace {

// Values use %XX escapes for spaces and other bytes ("Sim%204").
std::string Decode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A '%' counts as an escape only when two characters follow it, so "5%" stays as it is.
        // For "Sim%204", i is 3 and the size 7: "20" becomes byte 32, i skips the two digits, and
        // "4" follows, which gives "Sim 4". Digits that std::stoi cannot read throw, and execute
        // turns that into an error reply.
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Inverse of Decode for output, so that a reply line can be split at its spaces. '%' is escaped
// too, or a literal "%20" in a name would decode to a space.
std::string Encode(const std::string& s) {
    std::string out;
    // The byte must be unsigned: as a negative char, 0xC3 would be widened and no longer print as
    // two hex digits. "é" in UTF-8 comes out as "%C3%A9".
    for (unsigned char ch : s) {
        if (ch <= ' ' || ch == '%' || ch >= 0x7F) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", ch);
            out += buf;
        } else {
            out += static_cast<char>(ch);
        }
    }
    return out;
}

// Two digits make one byte, so "4869" gives "Hi". An odd length is refused up front, since the
// last digit would otherwise pass as a byte of its own.
std::string Hex(const std::string& hex) {
    if (hex.size() % 2) throw std::invalid_argument("odd hex length");
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Case matters, and any other word throws instead of counting as off, so a typing error in a
// script shows up in the reply.
bool Flag(const std::string& s) {
    if (s == "1" || s == "on" || s == "true") return true;
    if (s == "0" || s == "off" || s == "false") return false;
    throw std::invalid_argument("expected on or off: " + s);
}

int Int(const std::string& s) {
    size_t used = 0;
    int v = std::stoi(s, &used);
    // std::stoi stops quietly at the first character it cannot use: "12x" yields 12 with used at
    // 2, not 3, and is refused here. Negative numbers pass, which the delay of "script" relies on.
    // Text without digits or out of the range of int throws inside std::stoi.
    if (used != s.size()) throw std::invalid_argument("not a number: " + s);
    return v;
}

const char* kHelp =
    "members | add UID [name=N] [type=N] [audio=0|1] [video=0|1] [role=N] [avatar=URL] | remove UID | kick "
    "UID\n"
    "role UID ROLE [MARKER] | audio UID on|off | video UID on|off | speak [UID...] | share UID | unshare\n"
    "view VIEW [OWNER] | options NAME=0|1... | mute-all | dismiss | connected T | reconnecting T\n"
    "disconnect T [REASON] | request-unmute UID | reject-unmute UID | quality UID Q | active-quality Q\n"
    "desktop-network E | talk on|off | unmute-answer accept|reject|ignore | script OP CODE [DELAY] [never]\n"
    "delay MS | fps N | threads N | calls [OP] | anomalies | drawings | pattern KEY | idle | data SENDER HEX | data-lost "
    "| status | help\n";

// Carries out one command and returns its output without the closing "ok". w must not be empty,
// because w[0] is read at once. Every bad argument is reported by throwing; the text gathered in
// out is then lost and the reply holds only the error.
std::string Run(const std::vector<std::string>& w) {
    const std::string& cmd = w[0];
    // n counts the words after the command: "role u1" has two words, need(2) wants three, so it
    // throws "role needs 2 argument(s)". Further words are not refused, which leaves room for
    // optional ones.
    auto need = [&](size_t n) {
        if (w.size() < n + 1)
            throw std::invalid_argument(cmd + " needs " + std::to_string(n) + " argument(s)");
    };
    std::ostringstream out;
    if (cmd == "help") {
        out << kHelp;
    } else if (cmd == "status") {
        // The "-" keeps the field filled outside a meeting, so a script can tell that case from a
        // number.
        out << "meeting=" << (inMeeting() ? meetingNumber() : "-") << " self=" << selfUid() << "\n";
    } else if (cmd == "members") {
        for (const auto& m : members()) {
            // audioOn, videoOn and local are uint8_t, which a stream prints as characters; the int
            // casts make them print as 0 or 1.
            out << m.uid << " name=" << Encode(m.displayName) << " type=" << m.clientType
                << " audio=" << int(m.audioOn) << " video=" << int(m.videoOn) << " role=" << m.role
                << " local=" << int(m.local);
            if (!m.avatarUrl.empty()) out << " avatar=" << Encode(m.avatarUrl);
            out << "\n";
        }
    } else if (cmd == "add") {
        need(1);
        Member m;
        m.uid = w[1];
        // The uid serves as the name, and microphone and camera count as on, until a key=value
        // word says otherwise. When a key is repeated, the last one wins.
        m.displayName = w[1];
        m.audioOn = m.videoOn = 1;
        m.clientType = 1;
        for (size_t i = 2; i < w.size(); ++i) {
            // The split is at the first '=', so a value such as an avatar address may contain more
            // of them. Only the value is decoded, not the key or the uid.
            auto eq = w[i].find('=');
            if (eq == std::string::npos) throw std::invalid_argument("expected key=value: " + w[i]);
            std::string k = w[i].substr(0, eq), v = Decode(w[i].substr(eq + 1));
            if (k == "name")
                m.displayName = v;
            else if (k == "type")
                m.clientType = Int(v);
            else if (k == "audio")
                m.audioOn = Flag(v);
            else if (k == "video")
                m.videoOn = Flag(v);
            else if (k == "role")
                m.role = static_cast<Role::Type>(Int(v));
            else if (k == "avatar")
                m.avatarUrl = v;
            else
                throw std::invalid_argument("unknown key " + k);
        }
        // Called after every word has been parsed, so a bad key or value adds no member at all.
        addMember(m);
    } else if (cmd == "remove" || cmd == "kick") {
        need(1);
        cmd == "kick" ? kickOut(w[1]) : removeMember(w[1]);
    } else if (cmd == "role") {
        need(2);
        RoleArguments r;
        r.uid = w[1];
        r.role = static_cast<Role::Type>(Int(w[2]));
        r.marker = w.size() > 3 ? Int(w[3]) : 0;
        setRoles({r});
    } else if (cmd == "audio" || cmd == "video") {
        need(2);
        cmd == "audio" ? memberAudio(w[1], Flag(w[2])) : memberVideo(w[1], Flag(w[2]));
    } else if (cmd == "speak") {
        // Without any uid the list is empty, and it is passed on like that.
        activeSpeakers(std::vector<std::string>(w.begin() + 1, w.end()));
    } else if (cmd == "share") {
        need(1);
        startShare(w[1]);
    } else if (cmd == "unshare") {
        stopShare();
    } else if (cmd == "view") {
        need(1);
        conferenceStatus(Int(w[1]), w.size() > 2 ? w[2] : std::string());
    } else if (cmd == "options") {
        std::map<std::string, bool> opts;
        for (size_t i = 1; i < w.size(); ++i) {
            auto eq = w[i].find('=');
            if (eq == std::string::npos) throw std::invalid_argument("expected name=0|1: " + w[i]);
            opts[w[i].substr(0, eq)] = Flag(w[i].substr(eq + 1));
        }
        // Applied once with the whole map, after all words parsed, so one bad word changes no
        // option.
        setOptions(opts);
    } else if (cmd == "mute-all") {
        muteAllByHost();
    } else if (cmd == "dismiss") {
        dismiss();
    } else if (cmd == "connected" || cmd == "reconnecting") {
        need(1);
        auto type = static_cast<NetworkType>(Int(w[1]));
        cmd == "connected" ? connected(type) : reconnecting(type);
    } else if (cmd == "disconnect") {
        need(1);
        disconnect(static_cast<NetworkType>(Int(w[1])), w.size() > 2 ? Decode(w[2]) : std::string());
    } else if (cmd == "request-unmute") {
        need(1);
        requestUnmute(w[1]);
    } else if (cmd == "reject-unmute") {
        need(1);
        rejectUnmute(w[1]);
    } else if (cmd == "quality") {
        need(2);
        videoQuality(w[1], static_cast<Quality>(Int(w[2])));
    } else if (cmd == "active-quality") {
        need(1);
        activeVideoQuality(static_cast<Quality>(Int(w[1])));
    } else if (cmd == "desktop-network") {
        need(1);
        desktopNetwork(static_cast<DesktopNetworkEvent>(Int(w[1])));
    } else if (cmd == "talk") {
        need(1);
        setTalkSimulation(Flag(w[1]));
    } else if (cmd == "unmute-answer") {
        need(1);
        if (w[1] == "accept")
            setUnmuteAnswer(UnmuteAnswer::Accept);
        else if (w[1] == "reject")
            setUnmuteAnswer(UnmuteAnswer::Reject);
        else if (w[1] == "ignore")
            setUnmuteAnswer(UnmuteAnswer::Ignore);
        else
            throw std::invalid_argument("expected accept, reject or ignore");
    } else if (cmd == "script") {
        need(2);
        Outcome o;
        o.code = Int(w[2]);
        // The optional words are found by position, so "never" needs a delay before it. "script
        // joinConference 13002 -1 never" keeps the default delay with -1 and drops the completion.
        if (w.size() > 3) o.delayMs = Int(w[3]);
        o.neverComplete = w.size() > 4 && w[4] == "never";
        // The count is left at its default of 1, so each "script" line covers one call; repeat the
        // line to script several.
        script(w[1], o);
    } else if (cmd == "delay") {
        need(1);
        setDefaultDelay(Int(w[1]));
    } else if (cmd == "fps") {
        need(1);
        setFrameRate(Int(w[1]));
    } else if (cmd == "threads") {
        need(1);
        setDispatchThreads(Int(w[1]));
    } else if (cmd == "calls") {
        for (const auto& c : calls(w.size() > 1 ? w[1] : std::string())) {
            out << c.op;
            for (const auto& a : c.args) out << " " << Encode(a);
            out << "\n";
        }
    } else if (cmd == "anomalies") {
        for (const auto& a : anomalies()) out << a << "\n";
    } else if (cmd == "drawings") {
        for (const auto& d : drawings()) {
            // std::hex stays set on the stream, so std::dec must follow the window id; without it
            // a quality of 720 would print as 2d0.
            out << d.kind << " " << d.key << " window=0x" << std::hex << d.window << std::dec
                << " quality=" << d.quality << " frames=" << d.frames << " running=" << d.running << "\n";
        }
    } else if (cmd == "pattern") {
        // The background colour of a key's test pattern, for a script that checks the screen.
        need(1);
        char hex[8];
        // Padded to six digits, so 0x00FF80 prints as "00ff80". With the terminating zero that
        // takes seven of the eight bytes.
        std::snprintf(hex, sizeof hex, "%06x", static_cast<unsigned>(patternColour(Decode(w[1]))));
        out << "colour " << hex << "\n";
    } else if (cmd == "idle") {
        // Blocks the calling thread for up to 5 s. From the control socket that is the serving
        // thread, so no other command is read meanwhile and ControlSocket::stop waits for it.
        if (!waitIdle(5000)) throw std::runtime_error("engine not idle after 5 s");
    } else if (cmd == "data") {
        need(2);
        dataBroadcast(std::string(), w[1], Hex(w[2]));
    } else if (cmd == "data-lost") {
        dataServerTrouble(true);
    } else {
        throw std::invalid_argument("unknown command " + cmd + " (try help)");
    }
    return out.str();
}

}  // namespace

std::string execute(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    if (words.empty()) return "error empty command\n";
    // Recorded before the engine check, so a command refused with "no engine" is recorded too; an
    // empty line is not.
    detail::Core::get().record("Sim.execute", {line});
    if (!detail::Core::get().running() && words[0] != "help") return "error no engine\n";
    try {
        return Run(words) + "ok\n";
    } catch (const std::exception& e) {
        return std::string("error ") + e.what() + "\n";
    }
}

}  // namespace Sim

namespace detail {

namespace {
bool Fail(std::string* error, const std::string& text) {
    // Adds the system's reason when errno is set. Callers clear errno before checks that are not
    // system calls, and call this before any clean-up that could overwrite it.
    if (error) *error = text + (errno ? std::string(": ") + std::strerror(errno) : std::string());
    return false;
}
}  // namespace

ControlSocket::~ControlSocket() {
    stop();
}

// Expects a stopped socket: assigning m_thread while the old thread is still joinable would end
// the process.
bool ControlSocket::start(const std::string& path, std::string* error) {
    errno = 0;
    sockaddr_un addr{};
    // A length equal to the array is refused as well, which keeps one byte for the terminating
    // zero.
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return Fail(error, "socket path empty or too long");
    // "/run/me/sim" gives "/run/me"; a bare file name gives an empty text and then ".". Only the
    // last folder is made, so its parent must exist.
    std::string folder = path.substr(0, path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
    if (folder.empty()) folder = ".";
    // The folder is ours alone: made 0700, or an existing one owned by us with no access for others.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return Fail(error, "cannot make " + folder);
    struct stat st {};
    // lstat does not follow links, so a symbolic link to a folder is refused here.
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return Fail(error, folder + " is not a folder");
    // mkdir leaves EEXIST behind for an existing folder, which would otherwise end up in the
    // messages of the next checks.
    errno = 0;
    // The mask 077 picks the group and other bits: 0755 leaves 055 and is refused, 0700 leaves 0
    // and passes.
    if (st.st_uid != getuid() || (st.st_mode & 077) != 0)
        return Fail(error, folder + " is not private (0700, ours)");
    // bind fails on a path that exists, so a socket left by an earlier run has to go first. Any
    // other kind of file, or another user's socket, is left alone.
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode) || st.st_uid != getuid())
            return Fail(error, path + " exists and is no socket of ours");
        unlink(path.c_str());
    }
    m_listen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0) return Fail(error, "socket");
    addr.sun_family = AF_UNIX;
    // addr was zeroed and the path is shorter than the array, so the copy ends up zero-terminated.
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    if (bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        chmod(path.c_str(), 0600) != 0 || listen(m_listen, 4) != 0) {
        // The message is made before close, which may change errno.
        Fail(error, "cannot listen on " + path);
        close(m_listen);
        m_listen = -1;
        return false;
    }
    int pipefd[2];
    if (pipe2(pipefd, O_CLOEXEC) != 0) {
        close(m_listen);
        m_listen = -1;
        return Fail(error, "pipe");
    }
    m_wakeRead = pipefd[0];
    m_wakeWrite = pipefd[1];
    m_path = path;
    // Started last, because serve reads m_listen and m_wakeRead without a lock; they must be set
    // before the thread exists and stay unchanged until it is joined.
    m_thread = std::thread([this] { serve(); });
    Core::get().log.write(LogInfo, "control socket on " + path);
    return true;
}

// May be called again, as the destructor does after an explicit stop: by then the thread is not
// joinable, the descriptors are -1 and the path is empty.
void ControlSocket::stop() {
    if (m_thread.joinable()) {
        // One byte is enough for both loops. Nobody reads it, so the pipe stays readable: handle
        // returns on it, and serve then finds it in its own poll.
        char b = 'x';
        (void)!write(m_wakeWrite, &b, 1);
        m_thread.join();
    }
    // Closed only after the join, since the thread polls these descriptors to the end.
    for (int* fd : {&m_listen, &m_wakeRead, &m_wakeWrite}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    if (!m_path.empty()) unlink(m_path.c_str());
    m_path.clear();
}

// Clients are served one after another on this thread; while handle runs, further connections wait
// in the listen queue.
void ControlSocket::serve() {
    for (;;) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
        // Tested before the listening socket, so a stop wins over a client that arrives at the
        // same moment.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ucred cred{};
        socklen_t len = sizeof cred;
        // The kernel supplies the peer's user id. A process of another user is disconnected
        // without a reply.
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid()) handle(fd);
        close(fd);
    }
}

// Answers one client until it disconnects, an error occurs or stop is called. The descriptor
// belongs to serve, which closes it afterwards.
void ControlSocket::handle(int fd) {
    std::string buffer;
    char chunk[4096];
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (fds[1].revents) return;
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) return;
        // A read may end in the middle of a line or bring several; the unfinished rest stays here
        // until its newline arrives.
        buffer.append(chunk, static_cast<size_t>(n));
        // The limit is 1048576 bytes, checked before lines are taken out, so it covers everything
        // waiting in the buffer.
        if (buffer.size() > 1 << 20) return;  // no line is that long
        for (size_t eol; (eol = buffer.find('\n')) != std::string::npos;) {
            std::string line = buffer.substr(0, eol);
            buffer.erase(0, eol + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::string reply = Sim::execute(line);
            for (size_t off = 0; off < reply.size();) {
                // send may take only part of a long reply, hence the loop. MSG_NOSIGNAL turns a
                // vanished client into an error return; without it SIGPIPE could end the whole
                // process.
                ssize_t w = send(fd, reply.data() + off, reply.size() - off, MSG_NOSIGNAL);
                if (w <= 0) return;
                off += static_cast<size_t>(w);
            }
        }
    }
}

}  // namespace detail
}  // namespace VexME
