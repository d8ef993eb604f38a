#include "support/EngineSocket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "support/TestEnv.h"

namespace Veltrano {
namespace Test {

namespace {

// Whether `reply` holds a whole answer: it ends a line, and that last line is the verdict.
bool WholeReply(const std::string& reply) {
    if (reply.empty() || reply.back() != '\n') {
        return false;
    }
    const size_t start = reply.size() >= 2 ? reply.rfind('\n', reply.size() - 2) : std::string::npos;
    const size_t last = start == std::string::npos ? 0 : start + 1;
    return reply.compare(last, 2, "ok") == 0 || reply.compare(last, 5, "error") == 0;
}

}  // namespace

EngineSocket::EngineSocket(const std::string& path) {
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) {
        return;
    }
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        return;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

EngineSocket::~EngineSocket() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

std::string EngineSocket::Ask(const std::string& command, int boundMs) {
    const std::string line = command + "\n";
    // A stand-in gone meanwhile fails the send; it does not end the test with SIGPIPE.
    if (m_fd < 0 ||
        ::send(m_fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
        return "";
    }
    std::string reply;
    ReadUntil(m_fd, reply, WholeReply, WaitBoundMs(boundMs));
    return reply;
}

std::string EngineSocket::AskOnce(const std::string& path, const std::string& command, int boundMs) {
    EngineSocket socket(path);
    return socket.Ask(command, boundMs);
}

}  // namespace Test
}  // namespace Veltrano
