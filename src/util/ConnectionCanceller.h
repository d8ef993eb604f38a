#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include <Poco/Net/Socket.h>

namespace Veltrano {

// Lets another thread break a connection that only the thread using it may touch: a
// connect, a TLS handshake, a read or a write blocked on it. That thread hands each new
// connection over with Watch before connecting it; a duplicate of its descriptor is kept,
// and Cancel shuts the duplicate down. The duplicate's number stays ours until Release
// (or the next Watch, or the destructor) closes it, so a cancel never reaches a file that
// happens to reuse the connection's number. Once cancelled, no further connection is
// accepted.
class ConnectionCanceller {
public:
    // `cancelledText`: the message of the exception thrown once cancelled.
    explicit ConnectionCanceller(std::string cancelledText);
    ~ConnectionCanceller();
    ConnectionCanceller(const ConnectionCanceller&) = delete;
    ConnectionCanceller& operator=(const ConnectionCanceller&) = delete;

    // Keeps a duplicate of `socket`'s descriptor (which must exist already), in place of
    // the previous one. Throws Poco::Net::ConnectionAbortedException once cancelled.
    void Watch(const Poco::Net::Socket& socket);
    // Closes the duplicate: the connection has ended, or belongs to something that does
    // not need to be broken from outside any more.
    void Release();
    // From any thread: shuts the watched connection down and refuses any later one.
    void Cancel();

    bool IsCancelled() const { return m_cancelled; }
    // Throws Poco::Net::ConnectionAbortedException once cancelled.
    void ThrowIfCancelled() const;

private:
    const std::string m_cancelledText;
    std::mutex m_mutex;  // guards m_fd, and orders a cancel with Watch
    int m_fd = -1;
    std::atomic<bool> m_cancelled{false};
};

}  // namespace Veltrano
