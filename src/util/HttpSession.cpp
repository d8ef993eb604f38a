#include "util/HttpSession.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <Poco/AutoPtr.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SecureStreamSocketImpl.h>
#include <Poco/Net/StreamSocketImpl.h>

#include "util/ConnectionCanceller.h"
#include "util/Deployment.h"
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

POCO_IMPLEMENT_EXCEPTION(AnswerTooLargeException, Poco::IOException, "Answer too large")

namespace AnswerLimits {
namespace {

int64_t Setting(const char* key, int64_t fallback) {
    const int64_t value = Deployment::Current()->GetInt64(key, fallback);
    return value > 0 ? value : fallback;
}

}  // namespace

int64_t DownloadMaxBytes() {
    return Setting("downloadMaxBytes", DEFAULT_DOWNLOAD_MAX_BYTES);
}

int64_t AnswerMaxBytes() {
    return Setting("answerMaxBytes", DEFAULT_ANSWER_MAX_BYTES);
}

std::chrono::milliseconds Deadline() {
    return std::chrono::milliseconds(Setting("answerDeadlineMs", DEFAULT_ANSWER_DEADLINE.count()));
}

}  // namespace AnswerLimits

BodyCeiling::BodyCeiling(const Poco::Net::HTTPResponse& response, int64_t limit)
    : m_hasLength(response.hasContentLength()), m_limit(limit) {
    if (m_hasLength && response.getContentLength64() > limit) {
        throw AnswerTooLargeException("its length of " + std::to_string(response.getContentLength64()) +
                                      " bytes is more than " + std::to_string(limit));
    }
    m_total = m_hasLength ? response.getContentLength64() : limit;
}

void BodyCeiling::CheckEnd(std::istream& body) const {
    if (!m_hasLength && body.peek() != std::char_traits<char>::eof()) {
        throw AnswerTooLargeException("its body is longer than " + std::to_string(m_limit) + " bytes");
    }
}

std::string ReadAnswerBody(std::istream& body, const Poco::Net::HTTPResponse& response, int64_t limit) {
    const BodyCeiling ceiling(response, limit);
    // A failed read (time-out, reset, cancel) raises its error instead of ending the body quietly.
    body.exceptions(std::ios::badbit);
    std::string text;
    std::vector<char> block(16384);
    while (static_cast<int64_t>(text.size()) < ceiling.Total()) {
        const int64_t left = ceiling.Total() - static_cast<int64_t>(text.size());
        body.read(block.data(), static_cast<std::streamsize>(std::min<int64_t>(left, block.size())));
        const std::streamsize got = body.gcount();
        if (got <= 0) {
            break;
        }
        text.append(block.data(), static_cast<size_t>(got));
    }
    ceiling.CheckEnd(body);
    // The library ends a fixed-length body quietly when the connection closes early.
    if (ceiling.HasLength() && static_cast<int64_t>(text.size()) != ceiling.Total()) {
        throw Poco::Net::MessageException("Incomplete response body", "received " + std::to_string(text.size()) +
                                                                          " of " + std::to_string(ceiling.Total()) +
                                                                          " bytes");
    }
    return text;
}

// One armed deadline. `mutex` orders its firing with its disarming, so that once the
// deadline object is gone the watching thread holds nothing of the session.
struct AnswerDeadline::Entry {
    std::weak_ptr<Poco::Net::HTTPClientSession> session;
    std::chrono::steady_clock::time_point due;
    std::mutex mutex;
    bool disarmed = false;
    std::atomic<bool> passed{false};
};

namespace {

// The program's one thread that watches the deadlines of exchanges in flight. It and its
// state live to the process's end (the state is never destroyed, so nothing of it is
// torn down under the thread at exit); it holds no lock while it waits.
template <class Entry>
class DeadlineWatch {
public:
    static DeadlineWatch& Get() {
        static DeadlineWatch* const watch = new DeadlineWatch;
        return *watch;
    }

    void Add(const std::shared_ptr<Entry>& entry) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_started) {
            std::thread([this] { Run(); }).detach();
            m_started = true;
        }
        m_entries.emplace(entry->due, entry);
        m_wake.notify_one();
    }

    void Remove(const std::shared_ptr<Entry>& entry) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto range = m_entries.equal_range(entry->due);
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second == entry) {
                m_entries.erase(it);
                break;
            }
        }
    }

private:
    void Run() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            if (m_entries.empty()) {
                m_wake.wait(lock);
                continue;
            }
            const auto first = m_entries.begin();
            // A copy: the entry may be removed while the wait has the lock let go.
            const std::chrono::steady_clock::time_point due = first->first;
            if (std::chrono::steady_clock::now() < due) {
                m_wake.wait_until(lock, due);
                continue;
            }
            const std::shared_ptr<Entry> entry = first->second;
            m_entries.erase(first);
            lock.unlock();
            Fire(*entry);
            lock.lock();
        }
    }

    static void Fire(Entry& entry) {
        std::lock_guard<std::mutex> guard(entry.mutex);
        if (entry.disarmed) {
            return;
        }
        entry.passed = true;
        if (const auto session = entry.session.lock()) {
            CancelHttpSession(*session);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::multimap<std::chrono::steady_clock::time_point, std::shared_ptr<Entry>> m_entries;
    bool m_started = false;
};

}  // namespace

AnswerDeadline::AnswerDeadline(const std::shared_ptr<Poco::Net::HTTPClientSession>& session,
                               std::chrono::milliseconds within)
    : m_entry(std::make_shared<Entry>()), m_within(within) {
    m_entry->session = session;
    m_entry->due = std::chrono::steady_clock::now() + within;
    DeadlineWatch<Entry>::Get().Add(m_entry);
}

AnswerDeadline::~AnswerDeadline() {
    DeadlineWatch<Entry>::Get().Remove(m_entry);
    std::lock_guard<std::mutex> guard(m_entry->mutex);
    m_entry->disarmed = true;
}

bool AnswerDeadline::Passed() const {
    return m_entry->passed;
}

std::string AnswerDeadline::Text() const {
    return Poco::TimeoutException("the whole answer did not come within " + std::to_string(m_within.count()) +
                                  " ms")
        .displayText();
}

bool IsHttpSessionCancelled(const Poco::Net::HTTPClientSession& session) {
    const auto* cancellable = dynamic_cast<const Cancellable*>(&session);
    return cancellable && cancellable->IsCancelled();
}

}  // namespace Veltrano
