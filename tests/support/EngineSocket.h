#pragma once

// The engine stand-in's control socket as a test talks to it: the Unix socket the stand-in opens
// (startControlSocket, or VEXME_SIM_SOCKET in a client's environment), one command a line, the
// reply every line up to and with the first that begins "ok" or "error".
//
// Every wait is bounded: a connection is made at once or not at all (a Unix socket in a private
// folder), and one command waits for its whole reply at most its bound (grown with the machine's
// load, WaitBoundMs), however the stand-in trickles it. A connection belongs to one thread.

#include <string>

namespace Veltrano {
namespace Test {

class EngineSocket {
public:
    // How long a reply may take on a quiet machine with a plain build.
    static constexpr int kReplyBoundMs = 5000;

    // Connects to the socket at `path`; Connected() says whether that worked.
    explicit EngineSocket(const std::string& path);
    ~EngineSocket();
    EngineSocket(const EngineSocket&) = delete;
    EngineSocket& operator=(const EngineSocket&) = delete;

    bool Connected() const { return m_fd >= 0; }

    // Sends one command and gives its reply; "" when it could not be sent, and what came so
    // far when the bound passed or the stand-in closed the connection first.
    std::string Ask(const std::string& command, int boundMs = kReplyBoundMs);

    // One command on a connection of its own; "" when none could be made.
    static std::string AskOnce(const std::string& path, const std::string& command,
                               int boundMs = kReplyBoundMs);

private:
    int m_fd = -1;
};

}  // namespace Test
}  // namespace Veltrano
