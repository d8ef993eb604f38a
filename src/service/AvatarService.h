#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include <wx/bitmap.h>

#include "util/Workers.h"

namespace Poco {
namespace Net {
class HTTPClientSession;
}
}  // namespace Poco

namespace Veltrano {

// Turns participants' avatar URLs into bitmaps: from memory when loaded before, from
// the avatar folder when downloaded before (in this run or an earlier one), otherwise
// the URL is queued for the download thread, which fetches the image (HTTP or
// verified HTTPS), crops it to its top-left square, scales it to 160 × 160, stores it
// in the avatar folder and queues an AvatarDownloadedEvent for the URL to the
// application object.
//
// An avatar that cannot be had (error status, undecodable or unsavable image, body
// above kMaxBodyBytes) is remembered for the rest of the run and not fetched again;
// a network failure is not fetched again for kRetryAfter.
//
// The bitmaps stay in memory until ForgetAllBut lets the least recently asked go (a device
// that meets many people would otherwise hold every face it ever showed).
//
// Threads: SetRootDir, GetAvatar and ForgetAllBut on the GUI thread (the bitmap cache is used there
// alone); the download thread runs Download. The destructor stops the thread, cutting
// a download in progress short, and waits for it; the program calls Stop before what the
// download uses (OpenSSL's and the toolkit's process-wide state) goes.
class AvatarService {
public:
    static constexpr int kAvatarSize = 160;
    static constexpr size_t kMaxBodyBytes = 5 * 1024 * 1024;
    static constexpr std::chrono::seconds kRetryAfter{60};

    // The instance of the program.
    static AvatarService* Get();

    // The program uses Get(); tests may make instances of their own. `caFile` is an
    // extra CA certificate trusted for HTTPS besides the system's.
    explicit AvatarService(const std::string& caFile = "");
    ~AvatarService();
    AvatarService(const AvatarService&) = delete;
    AvatarService& operator=(const AvatarService&) = delete;

    // The avatar folder becomes FolderIn(`dir`), created with its missing parents, each
    // private (FileUtil::EnsurePrivateFolderAndParents). Called once, before the first
    // GetAvatar. When a folder on the way is refused (another user could change it) or
    // cannot be made, nothing is made below it and the avatar folder is not used: no
    // avatar is read from it or stored in it.
    void SetRootDir(const std::string& dir);
    // The avatar folder that SetRootDir(`dir`) sets: `dir`/avatar.
    static std::string FolderIn(const std::string& dir);
    const std::string& GetRootDir() const { return m_rootDir; }

    // The avatar, or an invalid bitmap while it is not available; with `download` an
    // http(s) URL that has no file yet is queued (again, if already waiting).
    wxBitmap GetAvatar(const std::string& url, bool download);
    // Keeps in memory the bitmaps of the `keep` avatars asked for last and lets the others
    // go: they are read from their files again when next asked for.
    void ForgetAllBut(size_t keep);
    size_t CachedCount() const { return m_cache.size(); }
    // Whether stem.jpg or stem.png exists in the avatar folder.
    bool IsDownloaded(const std::string& url) const;
    // The file-name stem of a URL: MD5 (lower-case hex) of its URL-safe Base64 with
    // "=" padding.
    static std::string EncodeUrl(const std::string& url);

    // Starts the download thread unless it runs.
    void StartDownload();
    // Asks the download thread to end, cutting a download in progress short, and waits for
    // it at most `wait`: true when it has ended (or never ran); what was queued is dropped and
    // a later download starts the thread again.
    bool Stop(std::chrono::milliseconds wait);
    // Fetches, converts, stores and announces one avatar (the download thread).
    void Download(const std::string& url);

private:
    void Run();
    void RequestStop();
    // Remembers a failure: for the rest of the run, or for kRetryAfter.
    void Failed(const std::string& url, bool permanent);
    // Reads the body (to its end when no length came) up to kMaxBodyBytes; false when
    // it is (or is announced) longer or the download is stopped. A body shorter than
    // announced throws.
    bool ReadBody(std::istream& stream, int64_t length, std::string& body);

    std::string m_rootDir = "avatar";
    const int32_t m_avatarSize = kAvatarSize;
    std::atomic<bool> m_stop{false};
    bool m_usable = true;  // the avatar folder may be used (GUI thread)
    bool m_started = false;  // GUI thread
    std::mutex m_queueMutex;  // guards m_queue and m_failed
    std::condition_variable m_queued;
    struct Cached {
        wxBitmap bitmap;
        uint64_t asked = 0;  // the value of m_asks when last asked for
    };
    std::unordered_map<std::string, Cached> m_cache;  // by file-name stem
    uint64_t m_asks = 0;
    std::deque<std::string> m_queue;
    // URL → the time before which it is not fetched again.
    std::unordered_map<std::string, std::chrono::steady_clock::time_point> m_failed;

    const std::string m_caFile;
    std::mutex m_sessionMutex;                                // guards m_session
    std::shared_ptr<Poco::Net::HTTPClientSession> m_session;  // the download in progress
    // The download thread; the last member, so that it has ended before the rest goes.
    Fenwyr::WorkerGroup m_download;
};

}  // namespace Veltrano
