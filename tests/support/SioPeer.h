#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <Poco/JSON/Object.h>
#include <Poco/Pipe.h>
#include <Poco/Process.h>

namespace Veltrano {
namespace Test {

// A push-channel peer on 127.0.0.1 run by Node (tests/peers/sio-peer.js): a real socket.io 4
// server (mode "sio") or a scripted bare WebSocket server (mode "raw"). It reports every
// packet, namespace join, event and acknowledgement as a record, and takes commands
// (push, drop, cut, pause, refuse, send, …; see the script). Stopped and reaped when
// destroyed.
class SioPeer {
public:
    using Record = Poco::JSON::Object::Ptr;

    // `args` are the script's options, e.g. {"--ping-interval", "1000"}. Fails the test
    // (throws) when the peer does not report its port within a few seconds.
    explicit SioPeer(const std::vector<std::string>& args = {});
    ~SioPeer();

    SioPeer(const SioPeer&) = delete;
    SioPeer& operator=(const SioPeer&) = delete;

    unsigned short Port() const { return m_port; }
    // "http://127.0.0.1:<port>" (or https with TLS options).
    std::string Url() const;

    // Sends one command (a JSON object text) and waits until the peer has carried it out.
    void Command(const std::string& json);

    // Every record so far.
    std::vector<Record> Records();
    // Records with "ev" == ev, in arrival order.
    std::vector<Record> Records(const std::string& ev);
    // Waits up to timeoutMs for a record that satisfies `match`; null when none came.
    Record WaitFor(const std::function<bool(const Record&)>& match, int timeoutMs = 5000);
    // Waits for the n-th (1-based) record with "ev" == ev.
    Record WaitForEvent(const std::string& ev, int n = 1, int timeoutMs = 5000);
    // The texts of the packets the client sent ("in" records), optionally of one connection.
    std::vector<std::string> Inbound(const std::string& sid = "");
    // Waits until the client has sent `text` (on any connection).
    bool WaitForInbound(const std::string& text, int timeoutMs = 5000);

    // A remote controller's command as the service pushes it to the device's agent on `topic`:
    // the routing key in "fields" (as JSON text), the sender in "properties.headers.from", the
    // command {"action", "data"} as JSON text in "body.data" (`dataJson` "" leaves "data" out).
    // True once the client has acknowledged it (within `timeoutMs`).
    bool PushRemoteCommand(const std::string& topic, const std::string& action, const std::string& dataJson,
                           const std::string& from, int timeoutMs);

private:
    void ReadLoop();
    void Stop();

    std::unique_ptr<Poco::ProcessHandle> m_process;
    Poco::Pipe m_in;
    Poco::Pipe m_out;
    std::thread m_reader;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Record> m_records;
    std::vector<std::string> m_errors;
    unsigned short m_port = 0;
    bool m_tls = false;
    bool m_ended = false;
    int m_nextSeq = 0;
    int m_pushes = 0;
};

}  // namespace Test
}  // namespace Veltrano
