#include "util/HttpSession.h"

#include <utility>

#include <Poco/AutoPtr.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SecureStreamSocketImpl.h>
#include <Poco/Net/StreamSocketImpl.h>

#include "util/ConnectionCanceller.h"
#include "util/Tls.h"

namespace Veltrano {
namespace {

// What a cancel needs of a session, kept apart from the session itself: the session
// closes and replaces its socket as it goes (reconnects, failures), so no other thread
// may look at it. The thread running the request hands each new connection to the
// canceller before connecting it.
class Cancellable {
public:
    virtual ~Cancellable() = default;
    void Cancel() { m_canceller.Cancel(); }
    bool IsCancelled() const { return m_canceller.IsCancelled(); }

protected:
    ConnectionCanceller m_canceller{"request cancelled"};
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
        m_canceller.Watch(socket);
        this->attachSocket(socket);
        Base::connect(address);
        // A cancel just as the connect ended may have found nothing to break.
        if (IsCancelled()) {
            Base::abort();
            m_canceller.ThrowIfCancelled();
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
