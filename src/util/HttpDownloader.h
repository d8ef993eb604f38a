#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "util/HttpSession.h"

namespace Veltrano {

// Fetches one URL (HTTP or HTTPS, verified) into one file on a thread of its own and
// reports the course of the transfer to an observer.
//
// Observer calls come on the transfer thread (OnBegin, OnCompleted, OnError) and on
// the progress timer's thread (OnProgress), never on the caller's. A transfer that is
// not cancelled ends with exactly one of OnCompleted or OnError; OnError can come
// without OnBegin (nothing was written to the file then). The observer may destroy the
// downloader from inside any of its calls.
class HttpDownloader {
public:
    // Whether a download's progress timer has run on Poco's shared thread pool, which is made
    // (its threads started and waited for) on its first use only.
    static bool SharedPoolUsed();

    class Observer {
    public:
        virtual ~Observer() = default;
        // The answer's head arrived with a success status and the file is open.
        virtual void OnBegin() = 0;
        // Once at the start of the copy and then every second: the bytes written to
        // the file so far and the expected size given at construction.
        virtual void OnProgress(uint32_t written, uint32_t expectedSize) = 0;
        virtual void OnCompleted() = 0;
        virtual void OnError() = 0;
    };

    // Nothing longer than it was told to expect is written: `expectedSize` (when above 0, the
    // size announced for the file, and the total that progress reports name) or else
    // `maxBytes` (0: the deployment setting "downloadMaxBytes", DEFAULT_MAX_BYTES without one)
    // is the limit. An answer whose Content-Length, or whose body, goes beyond it fails
    // (OnError) without a byte past the limit on disk. `caFile` is an extra CA
    // certificate to trust for HTTPS besides the system's.
    HttpDownloader(const std::string& url, const std::string& filePath, int expectedSize, Observer* observer,
                   const std::string& caFile = "", int64_t maxBytes = 0);

    static constexpr int64_t DEFAULT_MAX_BYTES = AnswerLimits::DEFAULT_DOWNLOAD_MAX_BYTES;
    // The ceiling for downloads without an announced size: the deployment's or the default.
    static int64_t MaxBytes();
    // Stops a running transfer (no observer call follows once it has begun) and waits
    // for it, except inside an observer call, where the transfer ends by itself.
    ~HttpDownloader();
    HttpDownloader(const HttpDownloader&) = delete;
    HttpDownloader& operator=(const HttpDownloader&) = delete;

    // Starts the transfer and returns at once; does nothing while a transfer exists
    // (running, or ended but not yet cleared by Cancel).
    void Download();

    // After OnError: true when a new try could not mend the failure, as the same server
    // would give the same answer: one over the limit, a redirect (never followed) or a
    // refusal with a 4xx status (other than 408 and 429, which ask for a later try).
    bool FailureIsFinal() const;
    // The same, asked from inside an observer's OnError (false anywhere else), for an
    // observer that does not hold the downloader.
    static bool CallbackFailureIsFinal();

    // Stops the transfer without any further observer call, waits for it to end,
    // removes the file (a missing file is fine) and makes the downloader idle again.
    // Meant for the caller's thread; inside an observer call it does not wait.
    void Cancel();

private:
    struct Transfer;

    // Ends the running transfer's observer calls and its thread (see the destructor).
    void Stop();

    const std::string m_url;
    const std::string m_filePath;
    const int m_expectedSize;
    Observer* const m_observer;
    const std::string m_caFile;
    const int64_t m_limit;  // the most bytes the file may get
    // Shared with the transfer thread, one of the program's background workers
    // (BackgroundWorkers); null while idle.
    std::shared_ptr<Transfer> m_transfer;
};

}  // namespace Veltrano
