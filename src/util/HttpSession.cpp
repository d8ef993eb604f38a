#include "util/HttpSession.h"

#include <sys/socket.h>

#include <atomic>

#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/NetException.h>

#include "util/Tls.h"

namespace Veltrano {
namespace {

class Cancellable {
public:
    virtual ~Cancellable() = default;
    void MarkCancelled() { m_cancelled = true; }
    bool IsCancelled() const { return m_cancelled; }

private:
    std::atomic<bool> m_cancelled{false};
};

template <class Base>
class CancellableSession : public Base, public Cancellable {
public:
    using Base::Base;

protected:
    void connect(const Poco::Net::SocketAddress& address) override {
        if (IsCancelled()) {
            throw Poco::Net::ConnectionAbortedException("request cancelled");
        }
        Base::connect(address);
        // A cancel that arrived while connecting may have missed the new socket.
        if (IsCancelled()) {
            Base::abort();
            throw Poco::Net::ConnectionAbortedException("request cancelled");
        }
    }
};

}  // namespace

std::shared_ptr<Poco::Net::HTTPClientSession> MakeHttpSession(const Poco::URI& uri,
                                                              const std::string& caFile) {
    std::shared_ptr<Poco::Net::HTTPClientSession> session;
    if (uri.getScheme() == "https") {
        auto context = Tls::MakeClientContext(caFile, uri.getHost());
        session = std::make_shared<CancellableSession<Poco::Net::HTTPSClientSession>>(uri.getHost(),
                                                                                      uri.getPort(), context);
    } else {
        session =
            std::make_shared<CancellableSession<Poco::Net::HTTPClientSession>>(uri.getHost(), uri.getPort());
    }
    session->setProxyConfig(Poco::Net::HTTPClientSession::ProxyConfig());
    return session;
}

void CancelHttpSession(Poco::Net::HTTPClientSession& session) {
    if (auto* cancellable = dynamic_cast<Cancellable*>(&session)) {
        cancellable->MarkCancelled();
    }
    // Only shut the connection down: that wakes a read or write blocked on it in the
    // request's thread, which then fails and closes the socket itself. Closing it from
    // here could hand the descriptor number to a new file while that thread still
    // uses it.
    const poco_socket_t fd = session.socket().impl()->sockfd();
    if (fd != POCO_INVALID_SOCKET) {
        ::shutdown(fd, SHUT_RDWR);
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
