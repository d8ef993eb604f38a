#include "util/HttpSession.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <utility>

#include <Poco/AutoPtr.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SecureStreamSocketImpl.h>
#include <Poco/Net/StreamSocketImpl.h>

#include "util/Tls.h"

namespace Veltrano {
namespace {

// What a cancel needs of a session, kept apart from the session itself: the session
// closes and replaces its socket as it goes (reconnects, failures), so no other thread
// may look at it. The thread running the request hands over a duplicate of each new
// connection's descriptor before connecting it; a cancel shuts that duplicate down,
// which ends a connect, a TLS handshake, a write or a read on the connection, while the
// number itself stays ours until we close it.
class Cancellable {
public:
    virtual ~Cancellable() {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

    void Cancel() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cancelled = true;
        if (m_fd >= 0) {
            ::shutdown(m_fd, SHUT_RDWR);
        }
    }

    bool IsCancelled() const { return m_cancelled; }

protected:
    // Called by the request's thread with the socket it is about to connect, whose
    // descriptor exists already. Throws once cancelled, so that no connection starts.
    void Watch(const Poco::Net::StreamSocket& socket) {
        std::lock_guard<std::mutex> lock(m_mutex);
        ThrowIfCancelled();
        const int fd = ::fcntl(static_cast<int>(socket.impl()->sockfd()), F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
            throw Poco::Net::NetException("cannot keep a handle on the connection");
        }
        // The previous connection is the session's to close; it needs ours no more.
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }

    void ThrowIfCancelled() const {
        if (m_cancelled) {
            throw Poco::Net::ConnectionAbortedException("request cancelled");
        }
    }

private:
    std::mutex m_mutex;  // guards m_fd, and orders a cancel with Watch
    int m_fd = -1;       // a duplicate of the descriptor of the session's latest connection
    std::atomic<bool> m_cancelled{false};
};

template <class Base>
class CancellableSession : public Base, public Cancellable {
public:
    // `context` with TLS (Base an HTTPSClientSession made with the same context), else null.
    template <class... Args>
    explicit CancellableSession(Poco::Net::Context::Ptr context, Args&&... args)
        : Base(std::forward<Args>(args)...), m_context(std::move(context)) {}

protected:
    // The session's own connect, on a socket of ours whose descriptor is watched before
    // the connect starts (the library would only make one inside its connect).
    void connect(const Poco::Net::SocketAddress& address) override {
        const Poco::Net::StreamSocket socket = NewSocket(address.family());
        Watch(socket);
        this->attachSocket(socket);
        Base::connect(address);
        // A cancel just as the connect ended may have found nothing to break.
        if (IsCancelled()) {
            Base::abort();
            ThrowIfCancelled();
        }
    }

private:
    Poco::Net::StreamSocket NewSocket(Poco::Net::SocketAddress::Family family) const {
        if (!m_context) {
            return Poco::Net::StreamSocket(family);
        }
        // What the TLS session makes for itself, but with its descriptor made already; the
        // session's connect names the peer and verifies its certificate as usual.
        Poco::AutoPtr<Poco::Net::StreamSocketImpl> plain(new Poco::Net::StreamSocketImpl(family));
        return Poco::Net::StreamSocket(new Poco::Net::SecureStreamSocketImpl(plain.get(), m_context));
    }

    const Poco::Net::Context::Ptr m_context;
};

}  // namespace

std::shared_ptr<Poco::Net::HTTPClientSession> MakeHttpSession(const Poco::URI& uri,
                                                              const std::string& caFile) {
    std::shared_ptr<Poco::Net::HTTPClientSession> session;
    if (uri.getScheme() == "https") {
        auto context = Tls::MakeClientContext(caFile, uri.getHost());
        session = std::make_shared<CancellableSession<Poco::Net::HTTPSClientSession>>(context, uri.getHost(),
                                                                                      uri.getPort(), context);
    } else {
        session = std::make_shared<CancellableSession<Poco::Net::HTTPClientSession>>(
            Poco::Net::Context::Ptr(), uri.getHost(), uri.getPort());
    }
    session->setProxyConfig(Poco::Net::HTTPClientSession::ProxyConfig());
    return session;
}

void CancelHttpSession(Poco::Net::HTTPClientSession& session) {
    if (auto* cancellable = dynamic_cast<Cancellable*>(&session)) {
        cancellable->Cancel();
    }
}

std::string RequestTarget(const Poco::URI& uri) {
    return uri.getPath().empty() ? "/" + uri.getPathAndQuery() : uri.getPathAndQuery();
}

bool IsHttpSessionCancelled(const Poco::Net::HTTPClientSession& session) {
    const auto* cancellable = dynamic_cast<const Cancellable*>(&session);
    return cancellable && cancellable->IsCancelled();
}

}  // namespace Veltrano
