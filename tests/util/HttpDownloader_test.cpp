/*
 * Runs HttpDownloader against a local HttpTestServer and checks it from three sides: the order of
 * its observer calls, the bytes left on disk and the requests the server saw. RecordingObserver is
 * the meeting point of the threads: calls append events under its mutex, while the test thread
 * blocks in WaitFor or WaitForEnd and then compares the folded Trace. Where a test needs a
 * transfer caught halfway, Stalled supplies a body that stops without ending. In these tests the
 * server and the observer are declared before the downloader, so they are destroyed after it.
 */
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "services/HttpTestServer.h"
#include "support/ScopedEnv.h"
#include "support/TestApp.h"
#include "support/TestEnv.h"
#include "util/Deployment.h"
#include "util/HttpDownloader.h"
#include "util/Workers.h"

using Veltrano::HttpDownloader;
using Veltrano::Test::HttpTestServer;
using Veltrano::Test::NowMs;
using Veltrano::Test::PatternBytes;
using Veltrano::Test::Reply;

namespace {

// Records the observer calls in order, from whichever thread they come.
class RecordingObserver : public HttpDownloader::Observer {
public:
    struct Event {
        std::string name;  // "begin", "progress", "completed", "error"
        // Both counts stay 0 for events other than "progress", because the other calls fill in the
        // name alone.
        uint32_t written = 0;
        uint32_t total = 0;
        // Stamped in Add once the hook has returned, so time spent in a hook comes before it.
        long long atMs = 0;
    };

    // Runs inside the observer call, before it is recorded.
    std::function<void(const std::string&)> hook;

    void OnBegin() override { Add({"begin"}); }
    void OnProgress(uint32_t written, uint32_t total) override { Add({"progress", written, total}); }
    void OnCompleted() override { Add({"completed"}); }
    void OnError() override { Add({"error"}); }

    // Returns a copy, so callers can loop over it without the lock while a running transfer goes
    // on appending.
    std::vector<Event> Events() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    // The names in order, progress reports folded into one "progress".
    std::string Trace() {
        std::string trace;
        for (const auto& e : Events()) {
            // "progress" has 8 letters, so the tail of the trace tells whether the previous name
            // was one. Events begin, progress, progress, completed give "begin progress
            // completed"; after a restart the new "begin" stands between, so the second run's
            // progress shows again.
            if (e.name == "progress" && trace.size() >= 8 &&
                trace.compare(trace.size() - 8, 8, "progress") == 0) {
                continue;
            }
            trace += (trace.empty() ? "" : " ") + e.name;
        }
        return trace;
    }
    // Searches the whole history, so an event that came before the call counts at once, and so
    // does one from an earlier run of the same downloader. Returns false when the time runs out.
    bool WaitFor(const std::string& name, int timeoutMs = 5000) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (const auto& e : m_events) {
                if (e.name == name) {
                    return true;
                }
            }
            return false;
        });
    }
    // Looks at the last event only: once a new run has added its "begin", the end of the run
    // before no longer counts.
    bool WaitForEnd(int timeoutMs = 5000) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            return !m_events.empty() &&
                   (m_events.back().name == "completed" || m_events.back().name == "error");
        });
    }

private:
    // The hook runs before the mutex is taken and before the event is stored. So a hook may itself
    // use this observer's methods, and a WaitFor that sees the event knows its hook has returned.
    // The hook is read without a lock and must be set before Download starts.
    void Add(Event event) {
        if (hook) {
            hook(event.name);
        }
        event.atMs = NowMs();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(event);
        // Notifies everyone, since each waiter has its own condition and a single wake-up could go
        // to one that is still unmet.
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
};

// True for folders as well as files, and false for any failure of stat, not just a missing path.
bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Gives -1 for a path that can't be read, which keeps a missing file apart from an empty one (0).
// WaitForFileSize relies on this to go on polling until the file has been created.
long long FileSize(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Waits until the file holds at least `bytes` bytes.
bool WaitForFileSize(const std::string& path, long long bytes, int timeoutMs = 5000) {
    const long long end = NowMs() + timeoutMs;
    // The size is tested before the clock, so a file already long enough succeeds even with a
    // timeout of 0.
    while (FileSize(path) < bytes) {
        if (NowMs() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Sends `first` bytes of body and then nothing more until the client goes.
Reply Stalled(size_t first, int64_t contentLength = 1 << 20) {
    Reply reply;
    // The announced length, 1 MiB by default, exceeds what the callers let through, so the client
    // can't take the pause for the end of the body.
    reply.contentLength = contentLength;
    // Captures `first` by value because the server runs the source after this function has
    // returned.
    reply.source = [first](Veltrano::Test::BodyWriter& writer) {
        writer.Write(PatternBytes(0, first));
        writer.Wait(Reply::kForever);
    };
    return reply;
}

}  // namespace

// The slow case checks the timing of the reports, the two https cases the two ways of trusting the
// test CA. Each expects the same trace, bytes and request.
TEST(HttpDownloader, DownloadsAFileByteForByteWithProgressInOrder) {
    struct Case {
        std::string label;
        HttpTestServer::Tls tls;
        bool caFile;       // trust the test CA through the downloader's CA file
        bool sslCertFile;  // trust it through OpenSSL's default verify paths instead
        int pauseMs;       // between 64 KiB pieces of a 1 MiB body (the first report may
                           // come after a copy that takes no time at all)
    } cases[] = {
        {"http, over a second", HttpTestServer::Tls::None, false, false, 75},
        {"https, CA file", HttpTestServer::Tls::Trusted, true, false, 5},
        {"https, SSL_CERT_FILE", HttpTestServer::Tls::Trusted, false, true, 5},
    };
    constexpr uint64_t kSize = 1 << 20;
    for (const auto& c : cases) {
        Veltrano::Test::ScopedEnv env;
        if (c.sslCertFile) {
            // Set before the downloader exists, because OpenSSL looks at SSL_CERT_FILE when the
            // default verify paths are loaded.
            env.Set("SSL_CERT_FILE", HttpTestServer::CaFile());
        }
        HttpTestServer server(c.tls);
        // 1048576 bytes in pieces of 65536 make 16 pieces. At 75 ms apiece the body takes over a
        // second, long enough for a second report; at 5 ms it is done in about a tenth of that.
        server.Route("/packages/client.deb", Reply::Pattern(kSize, 65536, c.pauseMs));
        const std::string path = Veltrano::Test::MakeTempDir() + "/client.deb";
        RecordingObserver observer;
        HttpDownloader downloader(server.Url("/packages/client.deb?v=3.0.1"), path, 0, &observer,
                                  c.caFile ? HttpTestServer::CaFile() : "");
        downloader.Download();
        ASSERT_TRUE(observer.WaitForEnd()) << c.label;

        EXPECT_EQ(observer.Trace(), "begin progress completed") << c.label;
        // Compared inside EXPECT_TRUE so that a mismatch doesn't print two bodies of 1 MiB.
        EXPECT_TRUE(Veltrano::Test::ReadFile(path) == PatternBytes(0, kSize)) << c.label;
        uint32_t last = 0;
        std::vector<long long> ticks;
        for (const auto& e : observer.Events()) {
            if (e.name == "progress") {
                EXPECT_EQ(e.total, 0u) << c.label << ": the total is the expected size";
                // The written count may repeat but must not fall from one report to the next.
                EXPECT_GE(e.written, last) << c.label;
                EXPECT_LE(e.written, kSize) << c.label;
                last = e.written;
                ticks.push_back(e.atMs);
            }
        }
        if (c.pauseMs >= 75) {
            // 16 pieces 75 ms apart: a report at the start and one a second later.
            ASSERT_GE(ticks.size(), 2u) << c.label;
            // The range around one second leaves room for thread scheduling and for pieces that
            // arrive late.
            EXPECT_GE(ticks[1] - ticks[0], 900) << c.label;
            EXPECT_LE(ticks[1] - ticks[0], 1500) << c.label;
        }

        // A bare HTTP/1.0 GET with the host alone.
        const auto requests = server.Requests();
        // Asserted rather than expected, because the lines below index the first request.
        ASSERT_EQ(requests.size(), 1u) << c.label;
        EXPECT_EQ(requests[0].method, "GET");
        EXPECT_EQ(requests[0].uri, "/packages/client.deb?v=3.0.1");
        EXPECT_EQ(requests[0].version, "HTTP/1.0");
        EXPECT_EQ(requests[0].Header("Host"), "127.0.0.1");
        // An allow list: any further header the client starts to send, such as a User-Agent, fails
        // here.
        for (const auto& header : requests[0].headers) {
            EXPECT_TRUE(header.first == "Host" || header.first == "Connection") << header.first;
        }
    }
}

// An HTTP request line can't have an empty target, so a URL that stops after the host has to be
// sent as "/".
TEST(HttpDownloader, UrlWithoutPathAsksForTheRoot) {
    HttpTestServer server;
    server.Route("/", Reply::Pattern(100));
    const std::string path = Veltrano::Test::MakeTempDir() + "/index.bin";
    RecordingObserver observer;
    HttpDownloader downloader(server.Url(), path, 0, &observer);
    downloader.Download();
    ASSERT_TRUE(observer.WaitForEnd());
    EXPECT_EQ(observer.Events().back().name, "completed");
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].uri, "/");
}

// Nothing longer than the download was told to expect reaches the disk: the announced size,
// or else the ceiling, limits the length an answer may give and the body it may send.
TEST(HttpDownloader, BodyEndsAtItsLengthOrTheConnectionAndNeverPassesItsLimit) {
    // Without a length the client learns of the end from the last chunk or from the connection
    // closing.
    auto noLength = [](size_t size, bool chunked) {
        Reply reply;
        reply.contentLength = Reply::kNone;
        reply.chunked = chunked;
        reply.body = PatternBytes(0, size);
        return reply;
    };
    // Promises 1000 bytes and sends 400, so the connection ends 600 bytes early.
    Reply shortBody = Reply::Text(200, PatternBytes(0, 400));
    shortBody.contentLength = 1000;
    Reply empty = Reply::Text(200, "");
    // Negative so that it can't be mistaken for a real size; 0 is taken by the case with an empty
    // body.
    const long long kUntouched = -1;  // the old file stays as it was
    // The case with the huge length announces 2^31 bytes, one more than a signed 32-bit int holds,
    // and then stalls after 10. It can only end in time if the length alone gets the answer
    // refused.
    struct Case {
        std::string label;
        Reply reply;
        int expectedSize;
        int64_t maxBytes;
        // An "error" without "begin" means the answer was turned down before any copying; "begin
        // progress error" means the copy started and then broke off.
        std::string trace;
        // Bytes of the pattern expected on disk afterwards, also when the copy fails: with 800
        // sent and 500 announced, the first 500 stay and the trace ends in "error".
        long long fileSize;
    } cases[] = {
        {"length 1000, nothing announced", Reply::Pattern(1000), 0, 0, "begin progress completed", 1000},
        {"length 300 of 500 announced (the digest tells)", Reply::Pattern(300), 500, 0, "begin progress completed",
         300},
        {"length over the announced size: refused unread", Reply::Pattern(1000), 300, 0, "error", kUntouched},
        {"length over the ceiling: refused unread", Reply::Pattern(1000), 0, 999, "error", kUntouched},
        {"huge length over the announced size", Stalled(10, int64_t(2) << 30), 300000, 0, "error", kUntouched},
        {"no length, exactly the announced 500", noLength(500, false), 500, 0, "begin progress completed", 500},
        {"no length, 300 of 500 announced", noLength(300, false), 500, 0, "begin progress completed", 300},
        {"no length, 800 bytes over the announced 500", noLength(800, false), 500, 0, "begin progress error", 500},
        {"no length, nothing announced: to the end", noLength(800, false), 0, 0, "begin progress completed", 800},
        {"no length, over the ceiling", noLength(800, false), 0, 700, "begin progress error", 700},
        {"chunked, nothing announced: to the end", noLength(300000, true), 0, 0, "begin progress completed", 300000},
        {"chunked, over the ceiling", noLength(300000, true), 0, 200000, "begin progress error", 200000},
        {"length 0", empty, 0, 0, "begin progress completed", 0},
        {"body shorter than its length", shortBody, 0, 0, "begin progress error", 400},
    };
    HttpTestServer server;
    const std::string dir = Veltrano::Test::MakeTempDir();
    for (auto& c : cases) {
        server.Enqueue(c.reply);
        const std::string path = dir + "/file.bin";
        // Longer than the small bodies, so a tail of old bytes left behind would spoil the
        // comparison below.
        const std::string old(5000, 'x');
        Veltrano::Test::WriteFile(path, old);  // replaced, not appended to
        RecordingObserver observer;
        HttpDownloader downloader(server.Url("/file.bin"), path, c.expectedSize, &observer, "", c.maxBytes);
        downloader.Download();
        ASSERT_TRUE(observer.WaitForEnd()) << c.label;
        // The report due at the start of the copy comes however short the body.
        EXPECT_EQ(observer.Trace(), c.trace) << c.label;
        // A refused answer must not cost the user the old file, so the target may not be truncated
        // before the length has been accepted.
        if (c.fileSize == kUntouched) {
            EXPECT_EQ(Veltrano::Test::ReadFile(path), old) << c.label;
        } else {
            EXPECT_TRUE(Veltrano::Test::ReadFile(path) == PatternBytes(0, static_cast<size_t>(c.fileSize)))
                << c.label << ": " << FileSize(path) << " bytes";
        }
    }
}

// Without an announced size the ceiling is the deployment's "downloadMaxBytes", 1 GiB without
// one.
TEST(HttpDownloader, TheCeilingIsADeploymentSetting) {
    // Holds only while the loaded deployment sets no "downloadMaxBytes", so this comes before the
    // Load below.
    EXPECT_EQ(HttpDownloader::MaxBytes(), HttpDownloader::DEFAULT_MAX_BYTES);
    const std::string dir = Veltrano::Test::MakeTempDir();
    Veltrano::Test::WriteFile(dir + "/deployment.json", R"({"downloadMaxBytes": 600})");
    ASSERT_TRUE(Veltrano::Deployment::Load(dir + "/deployment.json"));
    EXPECT_EQ(HttpDownloader::MaxBytes(), 600);
    HttpTestServer server;
    // One byte over the limit of 600, and announced by its length, so the trace is a lone "error"
    // with no "begin".
    server.Route("/file.bin", Reply::Pattern(601));
    RecordingObserver observer;
    // Passes no ceiling of its own, which leaves the deployment's setting to decide.
    HttpDownloader downloader(server.Url("/file.bin"), dir + "/file.bin", 0, &observer);
    downloader.Download();
    ASSERT_TRUE(observer.WaitForEnd());
    EXPECT_EQ(observer.Trace(), "error");
    // The setting belongs to the process, not to a downloader; without this, later tests would run
    // under the 600-byte ceiling.
    Veltrano::Deployment::Load(Veltrano::Deployment::DefaultPath());
}

TEST(HttpDownloader, FailuresEndInOnError) {
    // Started to obtain a real port and then stopped, so connecting to its URL is refused.
    HttpTestServer refusing;
    const std::string refusedUrl = refusing.Url("/file.bin");
    refusing.Stop();
    struct Case {
        std::string label;
        HttpTestServer::Tls tls;
        Reply reply;
        // True for the self-signed, wrong-host and expired certificates, so that knowing the test
        // CA doesn't rescue them. The unknown-CA case is the reverse: a good certificate whose CA
        // the client isn't given.
        bool trustTestCa;
        // Empty makes the path the test folder itself, which can't be opened as a file.
        std::string target;  // below the test folder
        bool begins;
    } cases[] = {
        {"404 page", HttpTestServer::Tls::None, Reply::Text(404, "<h1>Not found</h1>"), false, "f.bin",
         false},
        {"redirect", HttpTestServer::Tls::None, Reply::Text(302, "moved"), false, "f.bin", false},
        {"hang-up", HttpTestServer::Tls::None, Reply::Hangup(), false, "f.bin", false},
        {"missing folder", HttpTestServer::Tls::None, Reply::Pattern(100), false, "no/such/f.bin", false},
        {"target is a folder", HttpTestServer::Tls::None, Reply::Pattern(100), false, "", false},
        {"self-signed", HttpTestServer::Tls::SelfSigned, Reply::Pattern(100), true, "f.bin", false},
        {"unknown CA", HttpTestServer::Tls::Trusted, Reply::Pattern(100), false, "f.bin", false},
        {"wrong host", HttpTestServer::Tls::WrongHost, Reply::Pattern(100), true, "f.bin", false},
        {"expired", HttpTestServer::Tls::Expired, Reply::Pattern(100), true, "f.bin", false},
    };
    for (auto& c : cases) {
        HttpTestServer server(c.tls);
        server.Route("/file.bin", c.reply);
        const std::string dir = Veltrano::Test::MakeTempDir();
        const std::string path = dir + "/" + c.target;
        RecordingObserver observer;
        HttpDownloader downloader(server.Url("/file.bin"), path, 0, &observer,
                                  c.trustTestCa ? HttpTestServer::CaFile() : "");
        downloader.Download();
        ASSERT_TRUE(observer.WaitForEnd()) << c.label;
        EXPECT_EQ(observer.Trace(), "error") << c.label;
        // With an empty target the path is the folder made above, which exists in any case.
        if (!c.target.empty()) {
            EXPECT_FALSE(Exists(path)) << c.label;
        }
    }

    // Nobody listens on the first two, and the third has an unclosed IPv6 bracket. Even a URL that
    // can't be parsed must be reported through OnError: an exception from the constructor or from
    // Download would fail the test.
    for (const std::string& url :
         {refusedUrl, std::string("http://127.0.0.1:0/"), std::string("http://[::1/")}) {
        const std::string path = Veltrano::Test::MakeTempDir() + "/f.bin";
        RecordingObserver observer;
        HttpDownloader downloader(url, path, 0, &observer);
        downloader.Download();
        ASSERT_TRUE(observer.WaitForEnd()) << url;
        EXPECT_EQ(observer.Trace(), "error") << url;
        EXPECT_FALSE(Exists(path)) << url;
    }
}

TEST(HttpDownloader, CancelMidCopyRemovesTheFileAndCallsNothingMore) {
    for (auto tls : {HttpTestServer::Tls::None, HttpTestServer::Tls::Trusted}) {
        HttpTestServer server(tls);
        server.Enqueue(Stalled(100000));
        const std::string path = Veltrano::Test::MakeTempDir() + "/client.deb";
        RecordingObserver observer;
        HttpDownloader downloader(server.Url("/client.deb"), path, 0, &observer, HttpTestServer::CaFile());
        downloader.Download();
        ASSERT_TRUE(observer.WaitFor("progress"));
        // Asks for 65536 of the 100000 bytes sent, so a remainder still held in a buffer doesn't
        // matter.
        ASSERT_TRUE(WaitForFileSize(path, 65536));

        const long long start = NowMs();
        downloader.Cancel();  // the body waits for more: only aborting the socket ends it
        EXPECT_LT(NowMs() - start, 2000);
        // Checked straight after Cancel returns, so the file has to be gone by then, not some time
        // later.
        EXPECT_FALSE(Exists(path));
        // Gives a late call from the stopped transfer time to show up in the trace.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(observer.Trace(), "begin progress");

        // The same downloader starts again from byte 0.
        server.Enqueue(Reply::Pattern(300000, 65536, 5));
        downloader.Download();
        // Safe to search the whole history here, since the cancelled run never recorded a
        // "completed".
        ASSERT_TRUE(observer.WaitFor("completed"));
        // The observer is not reset between the runs, so the trace holds both; the cancelled one
        // adds neither "completed" nor "error".
        EXPECT_EQ(observer.Trace(), "begin progress begin progress completed");
        EXPECT_TRUE(Veltrano::Test::ReadFile(path) == PatternBytes(0, 300000));
        EXPECT_EQ(server.RequestCount(), 2u);
    }
}

TEST(HttpDownloader, CancelBeforeTheAnswerIsPromptAndLeavesNoFile) {
    HttpTestServer server;
    server.Route("/", Reply::Silent());
    const std::string path = Veltrano::Test::MakeTempDir() + "/f.bin";
    RecordingObserver observer;
    HttpDownloader downloader(server.Url("/"), path, 0, &observer);
    downloader.Cancel();  // idle, no file: nothing happens
    downloader.Download();
    // Makes sure the request has arrived, so that Cancel meets a transfer waiting for its answer
    // and not one still connecting.
    ASSERT_TRUE(server.WaitForRequests(1));
    const long long start = NowMs();
    downloader.Cancel();
    EXPECT_LT(NowMs() - start, 2000);
    EXPECT_FALSE(Exists(path));
    // "begin" belongs to an accepted answer, and a cancel is not reported as an error, so the
    // observer hears nothing at all.
    EXPECT_EQ(observer.Trace(), "");
}

TEST(HttpDownloader, SecondDownloadStartsNothing) {
    HttpTestServer server;
    // 200000 bytes make 4 pieces, 30 ms apart, so the first transfer is still running when the
    // second Download is called.
    server.Route("/f.bin", Reply::Pattern(200000, 65536, 30));
    const std::string path = Veltrano::Test::MakeTempDir() + "/f.bin";
    RecordingObserver observer;
    HttpDownloader downloader(server.Url("/f.bin"), path, 0, &observer);
    downloader.Download();
    downloader.Download();
    ASSERT_TRUE(observer.WaitForEnd());
    downloader.Download();  // ended, but not cleared by Cancel
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(observer.Trace(), "begin progress completed");
    EXPECT_EQ(FileSize(path), 200000);

    // Cancel after the end clears the finished transfer and its file.
    downloader.Cancel();
    // Cancel deletes a completed file too, so a caller who wants to keep the download must not
    // call it after the end.
    EXPECT_FALSE(Exists(path));
}

TEST(HttpDownloader, DestroyingMidCopyStopsWithoutFurtherCalls) {
    HttpTestServer server;
    server.Enqueue(Stalled(100000));
    const std::string path = Veltrano::Test::MakeTempDir() + "/f.bin";
    RecordingObserver observer;
    // Held by pointer so the test can choose the moment of destruction while the observer and the
    // server live on.
    auto downloader = std::make_unique<HttpDownloader>(server.Url("/"), path, 0, &observer);
    downloader->Download();
    ASSERT_TRUE(observer.WaitFor("progress"));
    ASSERT_TRUE(WaitForFileSize(path, 65536));
    const long long start = NowMs();
    // The body never ends by itself, so the destructor has to break the blocked read to return
    // within the limit.
    downloader.reset();
    EXPECT_LT(NowMs() - start, 2000);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(observer.Trace(), "begin progress");
}

// Covers each of the four observer calls. After the destroying call no other may follow, so each
// expected trace ends with the event named in `destroyIn`.
TEST(HttpDownloader, ObserverMayDestroyTheDownloaderInsideItsCalls) {
    struct Case {
        std::string destroyIn;
        Reply reply;
        std::string trace;  // what the observer sees in all
    } cases[] = {
        {"begin", Stalled(100000), "begin"},
        {"progress", Stalled(100000), "begin progress"},
        {"completed", Reply::Pattern(5000), "begin progress completed"},
        {"error", Reply::Text(500, "oops"), "error"},
    };
    for (auto& c : cases) {
        HttpTestServer server;
        server.Enqueue(c.reply);
        RecordingObserver observer;
        auto downloader = std::make_unique<HttpDownloader>(
            server.Url("/"), Veltrano::Test::MakeTempDir() + "/f.bin", 0, &observer);
        std::mutex mutex;  // guards `downloader` between this thread and the observer's
        observer.hook = [&](const std::string& event) {
            if (event == c.destroyIn) {
                std::lock_guard<std::mutex> lock(mutex);
                // Runs on the thread that is making the observer call, so a destructor that joined
                // that thread would wait for itself forever.
                downloader.reset();
            }
        };
        {
            // Held until Download has returned; otherwise the hook could destroy the downloader
            // while this thread is still inside its method.
            std::lock_guard<std::mutex> lock(mutex);
            downloader->Download();
        }
        // Add stores the event after the hook, so once this returns the downloader has already
        // been destroyed.
        ASSERT_TRUE(observer.WaitFor(c.destroyIn)) << c.destroyIn;
        // The transfer let go of is still the program's to wait for: it ends before the
        // server and the observer of this case go.
        EXPECT_TRUE(Veltrano::Fenwyr::BackgroundWorkers().Wait(std::chrono::seconds(20))) << c.destroyIn;
        {
            std::lock_guard<std::mutex> lock(mutex);
            EXPECT_EQ(downloader, nullptr) << c.destroyIn;
        }
        const std::string trace = observer.Trace();
        EXPECT_TRUE(trace == c.trace || (c.destroyIn == "completed" && trace == "begin completed"))
            << c.destroyIn << ": " << trace;
    }
}
