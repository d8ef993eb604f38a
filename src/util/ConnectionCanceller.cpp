/*
 * Breaks another thread's blocked socket call by shutting down a duplicate descriptor of the same
 * connection. Watch stores the duplicate, Cancel uses it and Release closes it, all under one
 * mutex. A cancel therefore either comes first, so that Watch throws, or finds the new connection
 * stored.
 */
#include "util/ConnectionCanceller.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

#include <Poco/Net/NetException.h>

namespace Veltrano {

ConnectionCanceller::ConnectionCanceller(std::string cancelledText) : m_cancelledText(std::move(cancelledText)) {}

ConnectionCanceller::~ConnectionCanceller() { Release(); }

void ConnectionCanceller::Watch(const Poco::Net::Socket& socket) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ThrowIfCancelled();
    // Duplicated before the old one is closed, so a failure leaves the previous connection
    // watched.
    const int fd = ::fcntl(static_cast<int>(socket.impl()->sockfd()), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        throw Poco::Net::NetException("cannot keep a handle on the connection");
    }
    // The previous connection is its owner's to close; it needs ours no more.
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = fd;
}

void ConnectionCanceller::Release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void ConnectionCanceller::Cancel() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cancelled = true;
    // shutdown acts on the connection both descriptors share; closing the duplicate alone would
    // not end it.
    if (m_fd >= 0) {
        ::shutdown(m_fd, SHUT_RDWR);
    }
}

void ConnectionCanceller::ThrowIfCancelled() const {
    if (m_cancelled) {
        throw Poco::Net::ConnectionAbortedException(m_cancelledText);
    }
}

}  // namespace Veltrano
