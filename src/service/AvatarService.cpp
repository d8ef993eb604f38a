#include "service/AvatarService.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <limits>
#include <vector>

#include <Poco/DigestEngine.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/MD5Engine.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/SingletonHolder.h>
#include <Poco/String.h>
#include <Poco/URI.h>
#include <wx/app.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/palette.h>
#include <wx/quantize.h>

#include "model/Events.h"
#include "util/Base64.h"
#include "util/FileUtil.h"
#include "util/HttpSession.h"
#include "util/Log.h"
#include "util/LogFormatter.h"
#include "util/QuietImage.h"

namespace Veltrano {
namespace {

constexpr size_t kReadBlock = 64 * 1024;

// File names go through the file-name conversion of the locale.
wxString FileName(const std::string& path) {
    return wxString(path.c_str(), *wxConvFileName);
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsWebUrl(const std::string& url) {
    try {
        const std::string scheme = Poco::toLower(Poco::URI(url).getScheme());
        return scheme == "http" || scheme == "https";
    } catch (const Poco::Exception&) {
        return false;
    }
}

struct StoredType {
    const char* extension;
    wxBitmapType type;
};

// The files of an avatar in the order they are preferred.
const StoredType kStored[] = {
    {".jpg", wxBITMAP_TYPE_JPEG},
    {".png", wxBITMAP_TYPE_PNG},
    {".gif", wxBITMAP_TYPE_GIF},
};

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

wxBitmapType DecodeType(const std::string& contentType) {
    if (Contains(contentType, "png")) return wxBITMAP_TYPE_PNG;
    if (Contains(contentType, "jpg") || Contains(contentType, "jpeg")) return wxBITMAP_TYPE_JPEG;
    if (Contains(contentType, "gif")) return wxBITMAP_TYPE_GIF;
    return wxBITMAP_TYPE_ANY;
}

// The extension an avatar is stored under. An image whose type names none of the
// three is stored as PNG: without an extension it could not be stored at all.
std::string Extension(const std::string& contentType) {
    std::string extension;
    if (Contains(contentType, "png")) {
        extension = ".png";
    } else if (Contains(contentType, "jpg") || Contains(contentType, "jpeg")) {
        extension = ".jpg";
    }
    if (Contains(contentType, "gif")) {
        extension += ".gif";
    }
    return extension.empty() ? ".png" : extension;
}

// The format a name's last extension stands for.
wxBitmapType SaveType(const std::string& extension) {
    for (const auto& stored : kStored) {
        const std::string ext = stored.extension;
        if (extension.size() >= ext.size() &&
            extension.compare(extension.size() - ext.size(), ext.size(), ext) == 0) {
            return stored.type;
        }
    }
    return wxBITMAP_TYPE_PNG;
}

// The image codecs run on the download thread, which the toolkit did not start: they are
// called quietly (util/QuietImage.h), never under a toolkit logging object.

// Writes `image` as `type`; GIF needs a palette of at most 256 colours first.
bool SaveImage(const wxImage& image, wxMemoryOutputStream& out, wxBitmapType type) {
    if (type != wxBITMAP_TYPE_GIF) {
        return EncodeImageQuietly(image, out, type);
    }
    wxImage indexed;
    wxPalette* palette = nullptr;
    if (!wxQuantize::Quantize(image, indexed, &palette, 256, nullptr, wxQUANTIZE_FILL_DESTINATION_IMAGE)) {
        return false;
    }
    std::unique_ptr<wxPalette> owned(palette);
    if (owned) {
        indexed.SetPalette(*owned);
    }
    return EncodeImageQuietly(indexed, out, type);
}

// Saves `image` into a new file of a name of its own beside `path` (created exclusively,
// mode 0600, never through a link) and renames it to `path`. False (nothing left behind)
// when any step fails.
bool SaveImageAs(const wxImage& image, const std::string& path, wxBitmapType type) {
    // Encoded in memory and written without the toolkit's file streams, which log a failed
    // write (a full disk) through the toolkit's log on this thread.
    wxMemoryOutputStream encoded;
    if (!SaveImage(image, encoded, type)) {
        return false;
    }
    std::string bytes(encoded.GetLength(), '\0');
    encoded.CopyTo(&bytes[0], bytes.size());
    std::string partial = path + ".XXXXXX.part";
    const int fd = ::mkstemps(&partial[0], 5);
    if (fd < 0) {
        return false;
    }
    bool saved = FileUtil::WriteAll(fd, bytes);
    saved = ::close(fd) == 0 && saved;
    saved = saved && std::rename(partial.c_str(), path.c_str()) == 0;
    if (!saved) {
        std::remove(partial.c_str());
    }
    return saved;
}

}  // namespace

constexpr std::chrono::seconds AvatarService::kRetryAfter;

AvatarService* AvatarService::Get() {
    static Poco::SingletonHolder<AvatarService> holder;
    return holder.get();
}

AvatarService::AvatarService(const std::string& caFile) : m_caFile(caFile) {}

AvatarService::~AvatarService() {
    RequestStop();
}

void AvatarService::RequestStop() {
    {
        // Under the queue's lock: the download thread either sees the stop before it waits or
        // is waiting already and gets the notice.
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_stop = true;
    }
    m_queued.notify_all();
    std::lock_guard<std::mutex> lock(m_sessionMutex);
    if (m_session) {
        CancelHttpSession(*m_session);
    }
}

bool AvatarService::Stop(std::chrono::milliseconds wait) {
    RequestStop();
    if (!m_download.Wait(wait, [this] { RequestStop(); })) {
        return false;
    }
    // Ended: what was waiting is dropped, and a later download starts the thread again.
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queue.clear();
    }
    m_started = false;
    m_stop = false;
    return true;
}

std::string AvatarService::FolderIn(const std::string& dir) {
    wxFileName name = wxFileName::DirName(FileName(dir));
    name.AppendDir("avatar");
    return std::string(name.GetPath(wxPATH_GET_VOLUME).fn_str());
}

void AvatarService::SetRootDir(const std::string& dir) {
    const std::string root = FolderIn(dir);
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_rootDir = root;
    }
    // The avatar folder and its missing parents are ours alone (0700); none is made inside a
    // folder that another user could change, and then no avatar is used at all (avatars show
    // their default image).
    m_usable = FileUtil::EnsurePrivateFolderAndParents(FileName(root));
}

std::string AvatarService::EncodeUrl(const std::string& url) {
    std::string text = Base64Encode(url);
    std::replace(text.begin(), text.end(), '+', '-');
    std::replace(text.begin(), text.end(), '/', '_');
    Poco::MD5Engine md5;
    md5.update(text);
    return Poco::DigestEngine::digestToHex(md5.digest());
}

wxBitmap AvatarService::GetAvatar(const std::string& url, bool download) {
    if (!m_usable) {
        return wxBitmap();
    }
    const std::string stem = EncodeUrl(url);
    const auto cached = m_cache.find(stem);
    if (cached != m_cache.end()) {
        cached->second.asked = ++m_asks;
        return cached->second.bitmap;
    }
    for (const auto& stored : kStored) {
        const std::string path = m_rootDir + "/" + stem + stored.extension;
        if (Exists(path)) {
            wxBitmap bitmap;
            {
                wxLogNull quiet;  // a corrupt file is cached as an empty bitmap
                bitmap.LoadFile(FileName(path), stored.type);
            }
            if (!bitmap.IsOk()) {
                VLOG_WARNING("The avatar file %s does not load", FileName(path));
            }
            m_cache[stem] = Cached{bitmap, ++m_asks};
            return bitmap;
        }
    }
    if (download && IsWebUrl(url)) {
        bool queued = false;
        {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            const auto failed = m_failed.find(url);
            if (failed == m_failed.end() || std::chrono::steady_clock::now() >= failed->second) {
                m_queue.push_back(url);
                queued = true;
            }
        }
        if (queued) {
            m_queued.notify_one();
            StartDownload();
        }
    }
    return wxBitmap();
}

void AvatarService::ForgetAllBut(size_t keep) {
    if (m_cache.size() <= keep) {
        return;
    }
    std::vector<uint64_t> asked;
    asked.reserve(m_cache.size());
    for (const auto& entry : m_cache) {
        asked.push_back(entry.second.asked);
    }
    // Every entry has an ask of its own: the keep-th largest is where the kept ones begin.
    uint64_t from = std::numeric_limits<uint64_t>::max();
    if (keep > 0) {
        std::nth_element(asked.begin(), asked.begin() + static_cast<std::ptrdiff_t>(keep - 1), asked.end(),
                         std::greater<uint64_t>());
        from = asked[keep - 1];
    }
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        it = it->second.asked < from ? m_cache.erase(it) : std::next(it);
    }
}

bool AvatarService::IsDownloaded(const std::string& url) const {
    const std::string stem = m_rootDir + "/" + EncodeUrl(url);
    return Exists(stem + ".jpg") || Exists(stem + ".png");
}

void AvatarService::StartDownload() {
    if (!m_started) {
        m_started = true;
        m_download.Start("avatar download", [this] { Run(); }, [this] { RequestStop(); });
    }
}

void AvatarService::Run() {
    while (!m_stop) {
        std::string url;
        {
            std::unique_lock<std::mutex> lock(m_queueMutex);
            // Asleep until there is something to fetch or a stop: an idle program is not woken.
            m_queued.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop) {
                break;
            }
            url = std::move(m_queue.front());
            m_queue.pop_front();
            // A copy queued before its download failed is not fetched again.
            const auto failed = m_failed.find(url);
            if (failed != m_failed.end() && std::chrono::steady_clock::now() < failed->second) {
                continue;
            }
        }
        Download(url);
    }
}

void AvatarService::Failed(const std::string& url, bool permanent) {
    const auto until = permanent ? std::chrono::steady_clock::time_point::max()
                                 : std::chrono::steady_clock::now() + kRetryAfter;
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_failed[url] = until;
}

bool AvatarService::ReadBody(std::istream& stream, int64_t length, std::string& body) {
    if (length > static_cast<int64_t>(kMaxBodyBytes)) {
        return false;
    }
    const size_t limit = length >= 0 ? static_cast<size_t>(length) : kMaxBodyBytes + 1;
    std::vector<char> block(kReadBlock);
    while (body.size() < limit && !m_stop) {
        const size_t want = std::min(kReadBlock, limit - body.size());
        stream.read(block.data(), static_cast<std::streamsize>(want));
        const std::streamsize got = stream.gcount();
        if (got <= 0) {
            break;
        }
        body.append(block.data(), static_cast<size_t>(got));
    }
    if (m_stop) {
        return false;
    }
    if (length >= 0 && body.size() < static_cast<size_t>(length)) {
        throw Poco::Net::MessageException("avatar body shorter than its length");
    }
    return body.size() <= kMaxBodyBytes;
}

void AvatarService::Download(const std::string& url) {
    std::string root;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        root = m_rootDir;
    }
    try {
        const Poco::URI uri(url);
        const auto session = MakeHttpSession(uri, m_caFile);
        {
            std::lock_guard<std::mutex> lock(m_sessionMutex);
            if (m_stop) {
                return;
            }
            m_session = session;
        }
        struct Forget {
            AvatarService& self;
            ~Forget() {
                std::lock_guard<std::mutex> lock(self.m_sessionMutex);
                self.m_session.reset();
            }
        } forget{*this};

        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, url,
                                       Poco::Net::HTTPMessage::HTTP_1_0);
        session->sendRequest(request);
        Poco::Net::HTTPResponse response;
        std::istream& stream = session->receiveResponse(response);
        if (response.getStatus() != Poco::Net::HTTPResponse::HTTP_OK) {
            Failed(url, true);
            return;
        }

        const int64_t length = response.hasContentLength() ? response.getContentLength64() : -1;
        if (length == 0) {
            VLOG_WARNING("%s", wxString::FromUTF8("the avatar " + UrlForLog(url) + " has an empty body"));
            Failed(url, true);
            return;
        }
        std::string body;
        if (!ReadBody(stream, length, body)) {
            if (!m_stop) {
                VLOG_WARNING("%s", wxString::FromUTF8("the avatar " + UrlForLog(url) + " is larger than its limit"));
                Failed(url, true);
            }
            return;
        }

        const std::string contentType = Poco::toLower(response.getContentType());
        wxImage image;
        if (!DecodeImageQuietly(body, DecodeType(contentType), image)) {
            Failed(url, true);
            return;
        }
        const int edge = std::min(image.GetWidth(), image.GetHeight());
        image = image.GetSubImage(wxRect(0, 0, edge, edge));
        image.Rescale(m_avatarSize, m_avatarSize, wxIMAGE_QUALITY_HIGH);

        // Written beside its final name and renamed, so the GUI thread never loads a
        // half-written file.
        const std::string extension = Extension(contentType);
        const std::string path = root + "/" + EncodeUrl(url) + extension;
        const bool saved = SaveImageAs(image, path, SaveType(extension));
        if (!saved) {
            VLOG_WARNING("%s", wxString::FromUTF8("the avatar " + UrlForLog(url) + " cannot be saved"));
            Failed(url, true);
        }
        if (wxTheApp && !m_stop) {
            wxQueueEvent(wxTheApp, new AvatarDownloadedEvent(vtEVT_AVATAR_DOWNLOADED, 0, url));
        }
    } catch (const Poco::Exception& e) {
        if (!m_stop) {
            VLOG_WARNING("%s", wxString::FromUTF8(LogValue(e.displayText())));
            Failed(url, false);
        }
    } catch (const std::exception& e) {
        if (!m_stop) {
            VLOG_WARNING("%s", wxString::FromUTF8(LogValue(e.what())));
            Failed(url, false);
        }
    }
}

}  // namespace Veltrano
