/*
 * Decides whether a downloaded package may be handed to an installer, and from which addresses and
 * into which folder it may come. Install runs its checks in a fixed order: the folder chain, the
 * opened file's type and ownership, its digest, and last that the path still names that file. The
 * first check that fails ends it with Unverified, before the installer callback is called.
 */
#include "util/PackageFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

#include <Poco/Exception.h>
#include <Poco/String.h>
#include <Poco/URI.h>
#include <wx/log.h>

#include "util/Deployment.h"
#include "util/FileUtil.h"
#include "util/Log.h"
#include "util/LogFormatter.h"

namespace Veltrano {
namespace PackageFile {
namespace {

using Fd = FileUtil::Descriptor;

// "/tmp/a" gives "/tmp", "/a" gives "/", and a bare "a" gives ".".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

HandOver Refuse(const std::string& path, const std::string& why) {
    VLOG_WARNING("The package %s is not installed: %s", wxString::FromUTF8(LogValue(path)), wxString::FromUTF8(why));
    return HandOver::Unverified;
}

}  // namespace

bool AddressAllowed(const std::string& url, bool allowPlainHttp) {
    try {
        const Poco::URI uri(url);
        const std::string scheme = Poco::toLower(uri.getScheme());
        return !uri.getHost().empty() && (scheme == "https" || (scheme == "http" && allowPlainHttp));
    } catch (const Poco::Exception&) {
        return false;
    }
}

bool DeploymentAllowsPlainHttp() {
    try {
        const Poco::JSON::Object::Ptr options = Deployment::Current()->GetObject("updateOptions");
        // A missing section or option means no, as does a value that cannot be converted to bool.
        return options && options->has("allowPlainHttp") && options->getValue<bool>("allowPlainHttp");
    } catch (const Poco::Exception&) {
        return false;
    }
}

bool SameDigest(const std::string& announced, const std::string& actual) {
    // An empty announced digest never matches, so a package without one is refused. Equal sizes
    // also keep the loop's index within both strings.
    if (announced.empty() || announced.size() != actual.size()) {
        return false;
    }
    for (size_t i = 0; i < announced.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(announced[i])) !=
            std::tolower(static_cast<unsigned char>(actual[i]))) {
            return false;
        }
    }
    return true;
}

bool PrepareFolder(const std::string& folder) {
    if (!FileUtil::EnsurePrivateFolder(wxString::FromUTF8(folder))) {
        return false;
    }
    struct stat st {};
    // lstat does not follow a link at the end of the path. The mask rejects any group or other
    // permission: 0700 passes, 0750 leaves 0050 and fails.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 0077) != 0) {
        VLOG_ERROR("The package folder %s is not a private folder of this user.", wxString::FromUTF8(folder));
        return false;
    }
    return true;
}

HandOver Install(const std::string& path, const std::string& announcedMd5, const Installer& install) {
    std::string reason;
    if (!FileUtil::FolderChainIsPrivate(FolderOf(path), &reason)) {
        return Refuse(path, reason);
    }
    // Opened once: the checks below and the installer all see this one file.
    const Fd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.fd < 0) {
        return Refuse(path, std::string("cannot open it: ") + std::strerror(errno));
    }
    struct stat opened {};
    // O_NONBLOCK keeps the open from hanging on a FIFO, which is then refused here.
    if (::fstat(file.fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        return Refuse(path, "it is not a regular file");
    }
    // A second hard link would be another name for the same file, outside the folder chain checked
    // above.
    if (opened.st_uid != ::geteuid() || (opened.st_mode & (S_IWGRP | S_IWOTH)) != 0 || opened.st_nlink != 1) {
        return Refuse(path, "another user could change it");
    }
    std::string md5;
    std::string sha256;
    // Both digests are read through the open descriptor, so they belong to the file that fstat
    // described.
    if (!FileUtil::DigestOpenFile(file.fd, md5, sha256)) {
        return Refuse(path, "it cannot be read");
    }
    if (!SameDigest(announcedMd5, md5)) {
        VLOG_WARNING("The package %s changed after its download; not installed.", wxString::FromUTF8(LogValue(path)));
        return HandOver::Unverified;
    }
    // The path still leads to the file that was checked.
    struct stat named {};
    // Device and inode together identify a file; another file renamed onto the path during the
    // digest has a different pair.
    if (::lstat(path.c_str(), &named) != 0 || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) {
        return Refuse(path, "it was replaced after its check");
    }
    // The installer gets the SHA-256 computed here, not the announced MD5; InstallFailed means the
    // checks passed but the callback returned false.
    return install(path, sha256) ? HandOver::Installed : HandOver::InstallFailed;
}

}  // namespace PackageFile
}  // namespace Veltrano
