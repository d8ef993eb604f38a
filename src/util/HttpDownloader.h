#pragma once

#include <cstdint>
#include <memory>
#include <string>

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

    // `expectedSize` is the size assumed when the answer has no Content-Length (0 or
    // less: read the body to its end) and the total that progress reports name.
    // `caFile` is an extra CA certificate to trust for HTTPS besides the system's.
    HttpDownloader(const std::string& url, const std::string& filePath, int expectedSize, Observer* observer,
                   const std::string& caFile = "");
    // Stops a running transfer (no observer call follows once it has begun) and waits
    // for it, except inside an observer call, where the transfer ends by itself.
    ~HttpDownloader();
    HttpDownloader(const HttpDownloader&) = delete;
    HttpDownloader& operator=(const HttpDownloader&) = delete;

    // Starts the transfer and returns at once; does nothing while a transfer exists
    // (running, or ended but not yet cleared by Cancel).
    void Download();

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
    // Shared with the transfer thread, one of the program's background workers
    // (BackgroundWorkers); null while idle.
    std::shared_ptr<Transfer> m_transfer;
};

}  // namespace Veltrano
