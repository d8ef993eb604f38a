#include "util/QuietImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <wx/mstream.h>

namespace Veltrano {

bool DecodeImageQuietly(const std::string& bytes, wxBitmapType type, wxImage& image) {
    wxMemoryInputStream input(bytes.data(), bytes.size());
    const wxList& handlers = wxImage::GetHandlers();
    for (wxList::compatibility_iterator node = handlers.GetFirst(); node; node = node->GetNext()) {
        auto* handler = static_cast<wxImageHandler*>(node->GetData());
        const bool fits = type == wxBITMAP_TYPE_ANY ? handler->CanRead(input) : handler->GetType() == type;
        if (!fits) {
            continue;
        }
        input.SeekI(0);
        if (handler->LoadFile(&image, input, false) && image.IsOk()) {
            return true;
        }
        if (type != wxBITMAP_TYPE_ANY) {
            return false;
        }
        input.SeekI(0);
    }
    return false;
}

bool LoadImageQuietly(const std::string& path, wxBitmapType type, wxImage& image, size_t maxBytes) {
    // Opened without the toolkit's file classes, which log what fails.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    std::string bytes;
    bool read = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) <= maxBytes;
    if (read) {
        bytes.resize(static_cast<size_t>(info.st_size));
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, &bytes[got], bytes.size() - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            got += static_cast<size_t>(n);
        }
        bytes.resize(got);  // a file cut short meanwhile is decoded as it is now
    }
    ::close(fd);
    return read && DecodeImageQuietly(bytes, type, image);
}

bool EncodeImageQuietly(const wxImage& image, wxOutputStream& out, wxBitmapType type) {
    wxImageHandler* handler = wxImage::FindHandler(type);
    return handler && handler->SaveFile(const_cast<wxImage*>(&image), out, false);
}

}  // namespace Veltrano
