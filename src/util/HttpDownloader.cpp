#include "util/HttpDownloader.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <limits>
#include <mutex>
#include <vector>

#include <Poco/Event.h>
#include <Poco/Exception.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Timer.h>
#include <Poco/URI.h>
#include <wx/log.h>

#include "util/HttpSession.h"
#include "util/Log.h"
#include "util/LogFormatter.h"
#include "util/Workers.h"

namespace Veltrano {
namespace {

// Set once a progress timer has run on Poco's shared thread pool (made on its first use).
std::atomic<bool> g_sharedPoolUsed{false};

constexpr size_t kBlockSize = 64 * 1024;
constexpr long kProgressIntervalMs = 1000;

// The transfer whose observer this thread is calling right now, if any: the
// downloader must not wait for a thread that is waiting for it.
thread_local const void* t_inCallbackOf = nullptr;

bool IsSuccess(Poco::Net::HTTPResponse::HTTPStatus status) {
    return status >= 200 && status < 300;
}

}  // namespace

// What the transfer thread and the progress timer use: owned by the thread as much as
// by the downloader, so a downloader destroyed early leaves nothing dangling.
struct HttpDownloader::Transfer {
    Transfer(const std::string& url, const std::string& filePath, int expectedSize, Observer* observer,
             const std::string& caFile, int64_t limit)
        : url(url), filePath(filePath), caFile(caFile), expectedSize(expectedSize), limit(limit), observer(observer) {}

    void Run();
    // Sets the cancel flag and shuts the connection down, so that a wait on the
    // network ends at once.
    void Abort();

    const std::string url;
    const std::string filePath;
    const std::string caFile;
    const int expectedSize;
    const int64_t limit;
    std::atomic<Observer*> observer;
    std::atomic<bool> cancel{false};
    std::atomic<uint64_t> written{0};
    // Set before OnError for a failure that a new try cannot mend.
    std::atomic<bool> finalFailure{false};
    // Set once Run has returned: no observer call comes from this transfer afterwards.
    Poco::Event ended{Poco::Event::EVENT_MANUALRESET};

private:
    // Everything up to the closed, complete file; throws on any failure.
    void Fetch(Poco::Timer& timer, std::ofstream& file);
    void Copy(std::istream& body, std::ofstream& file, int64_t total);
    void OnTimer(Poco::Timer& timer);

    // Calls the observer, if there still is one, marked as a callback of this transfer.
    template <class Call>
    void Notify(Call call) {
        Observer* current = observer.load();
        if (!current) {
            return;
        }
        struct Mark {
            explicit Mark(const void* transfer) : outer(t_inCallbackOf) { t_inCallbackOf = transfer; }
            ~Mark() { t_inCallbackOf = outer; }
            const void* outer;
        } mark(this);
        call(*current);
    }
    // The same for the calls that end a transfer: nothing they throw goes further.
    template <class Call>
    void NotifyEnd(Call call) {
        try {
            Notify(call);
        } catch (...) {
        }
    }

    std::mutex m_sessionMutex;
    std::shared_ptr<Poco::Net::HTTPClientSession> m_session;
    Poco::Event m_firstReport{Poco::Event::EVENT_MANUALRESET};
};

void HttpDownloader::Transfer::Run() {
    Poco::Timer timer(0, kProgressIntervalMs);
    std::ofstream file;
    bool ok = false;
    try {
        Fetch(timer, file);
        ok = true;
    } catch (const AnswerTooLargeException& e) {
        finalFailure = true;
        VLOG_WARNING("Download of %s refused: %s", wxString::FromUTF8(UrlForLog(url)), wxString::FromUTF8(e.message()));
    } catch (...) {
        // Any failure ends the transfer; a partial file stays where it is.
    }
    if (file.is_open()) {
        file.close();
    }
    timer.stop();  // waits for a progress report in flight
    {
        std::lock_guard<std::mutex> lock(m_sessionMutex);
        m_session.reset();
    }
    if (cancel) {
        return;
    }
    if (ok) {
        NotifyEnd([](Observer& o) { o.OnCompleted(); });
    } else {
        NotifyEnd([](Observer& o) { o.OnError(); });
    }
    // The observer may have destroyed the downloader: touch nothing but this state.
}

void HttpDownloader::Transfer::Fetch(Poco::Timer& timer, std::ofstream& file) {
    const Poco::URI uri(url);
    const auto session = MakeHttpSession(uri, caFile);
    {
        std::lock_guard<std::mutex> lock(m_sessionMutex);
        if (cancel) {
            throw Poco::Net::ConnectionAbortedException("download cancelled");
        }
        m_session = session;
    }

    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, RequestTarget(uri),
                                   Poco::Net::HTTPMessage::HTTP_1_0);
    request.setHost(uri.getHost());
    session->sendRequest(request);
    Poco::Net::HTTPResponse response;
    std::istream& body = session->receiveResponse(response);
    if (!IsSuccess(response.getStatus())) {
        // A redirect (never followed) or a refusal comes again; a server error or a "later" may not.
        const int status = response.getStatus();
        finalFailure = status >= 300 && status < 500 && status != Poco::Net::HTTPResponse::HTTP_REQUEST_TIMEOUT &&
                       status != Poco::Net::HTTPResponse::HTTP_TOO_MANY_REQUESTS;
        // An error page is not the file that was asked for.
        throw Poco::Net::HTTPException("download answered with status", std::to_string(response.getStatus()));
    }

    // With a length, the body must be that long, and no longer than the limit. Without one,
    // it runs to the end of the connection, which must come by the limit.
    const BodyCeiling ceiling(response, limit);
    const bool hasLength = ceiling.HasLength();
    const int64_t total = ceiling.Total();

    file.open(filePath, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!file.is_open()) {
        throw Poco::CreateFileException("cannot create the download file", filePath);
    }
    Notify([](Observer& o) { o.OnBegin(); });
    g_sharedPoolUsed = true;
    timer.start(Poco::TimerCallback<Transfer>(*this, &Transfer::OnTimer));

    Copy(body, file, total);
    if (!cancel) {
        // However short the copy, its first progress report (due at once) comes
        // before the end: the timer's thread may not have run yet.
        m_firstReport.tryWait(kProgressIntervalMs);
    }
    if (!cancel) {
        ceiling.CheckEnd(body);
    }
    file.close();
    if (file.fail()) {
        throw Poco::WriteFileException("cannot write the download file", filePath);
    }
    if (hasLength && static_cast<int64_t>(written.load()) < total && !cancel) {
        throw Poco::Net::MessageException("download body shorter than its length");
    }
}

void HttpDownloader::Transfer::Copy(std::istream& body, std::ofstream& file, int64_t total) {
    body.exceptions(std::ios::badbit);  // a failed read is an error, not an end
    std::vector<char> buffer(kBlockSize);
    while (!cancel) {
        const int64_t left = total - static_cast<int64_t>(written.load());
        if (left <= 0) {
            break;
        }
        const std::streamsize want = static_cast<std::streamsize>(std::min<int64_t>(kBlockSize, left));
        body.read(buffer.data(), want);
        const std::streamsize got = body.gcount();
        if (got <= 0) {
            break;
        }
        file.write(buffer.data(), got);
        if (!file) {
            throw Poco::WriteFileException("cannot write the download file", filePath);
        }
        written += static_cast<uint64_t>(got);
    }
}

bool HttpDownloader::SharedPoolUsed() {
    return g_sharedPoolUsed;
}

void HttpDownloader::Transfer::OnTimer(Poco::Timer&) {
    const uint64_t count = std::min<uint64_t>(written.load(), std::numeric_limits<uint32_t>::max());
    try {
        Notify([&](Observer& o) {
            o.OnProgress(static_cast<uint32_t>(count), static_cast<uint32_t>(expectedSize));
        });
    } catch (...) {
    }
    m_firstReport.set();
}

void HttpDownloader::Transfer::Abort() {
    cancel = true;
    std::lock_guard<std::mutex> lock(m_sessionMutex);
    if (m_session) {
        CancelHttpSession(*m_session);
    }
}

HttpDownloader::HttpDownloader(const std::string& url, const std::string& filePath, int expectedSize,
                               Observer* observer, const std::string& caFile, int64_t maxBytes)
    : m_url(url),
      m_filePath(filePath),
      m_expectedSize(expectedSize),
      m_observer(observer),
      m_caFile(caFile),
      m_limit(expectedSize > 0 ? expectedSize : (maxBytes > 0 ? maxBytes : MaxBytes())) {}

int64_t HttpDownloader::MaxBytes() {
    return AnswerLimits::DownloadMaxBytes();
}

HttpDownloader::~HttpDownloader() {
    Stop();
}

void HttpDownloader::Download() {
    if (m_transfer) {
        return;
    }
    m_transfer = std::make_shared<Transfer>(m_url, m_filePath, m_expectedSize, m_observer, m_caFile, m_limit);
    // A background worker of the program: a transfer let go of from its own observer
    // call ends on its own, and the program still waits for it before it ends.
    const std::shared_ptr<Transfer> transfer = m_transfer;
    Fenwyr::BackgroundWorkers().Start(
        "download",
        [transfer] {
            try {
                transfer->Run();
            } catch (...) {
            }
            transfer->ended.set();
        },
        [transfer] {
            transfer->observer = nullptr;
            transfer->Abort();
        });
}

bool HttpDownloader::FailureIsFinal() const {
    return m_transfer && m_transfer->finalFailure;
}

bool HttpDownloader::CallbackFailureIsFinal() {
    return t_inCallbackOf && static_cast<const Transfer*>(t_inCallbackOf)->finalFailure;
}

void HttpDownloader::Cancel() {
    Stop();
    // The transfer closed the file when it ended. No file (not created yet, or never)
    // leaves the downloader idle all the same.
    ::unlink(m_filePath.c_str());
}

void HttpDownloader::Stop() {
    if (!m_transfer) {
        return;
    }
    m_transfer->observer = nullptr;
    m_transfer->Abort();
    // Called by the observer from this transfer's thread or its timer's, waiting here
    // would wait for ourselves: the transfer holds its own state and ends without
    // another observer call, and its thread stays with the background workers.
    if (t_inCallbackOf != m_transfer.get()) {
        m_transfer->ended.wait();
    }
    m_transfer.reset();
}

}  // namespace Veltrano
