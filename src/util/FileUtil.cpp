#include "util/FileUtil.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include <openssl/evp.h>

#include "util/Hex.h"

namespace Veltrano {
namespace {

// Closes a descriptor when it goes out of scope.
struct Fd {
    explicit Fd(int fd) : fd(fd) {}
    ~Fd() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    const int fd;
};

}  // namespace

std::string FileUtil::CalcFileMd5(const wxString& path) {
    // The path in the file-name encoding; one that cannot be converted opens nothing.
    const wxCharBuffer localPath = path.fn_str();
    if (!localPath.data() || localPath.length() == 0) {
        return "";
    }
    const Fd file(::open(localPath.data(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0) {
        return "";
    }
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) {
        return "";
    }
    std::vector<unsigned char> buffer(64 * 1024);
    for (;;) {
        const ssize_t got = ::read(file.fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return "";  // a folder, an I/O error: no digest of a part
        }
        if (got == 0) {
            break;
        }
        if (EVP_DigestUpdate(context.get(), buffer.data(), static_cast<size_t>(got)) != 1) {
            return "";
        }
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        return "";
    }
    return ToHexLower(digest, length);
}

}  // namespace Veltrano
