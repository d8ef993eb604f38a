/*
 * Reads small files whole, hashes file contents, and makes or checks folders and files that are to
 * be private to the current user. Where it can, it judges an open descriptor with fstat instead of
 * the path, so that what was checked is also what gets read or tightened. A folder passes through
 * a fixed order: the parent's chain, mkdir, owner, mode, then its own chain. Descriptor closes on
 * every way out of a scope, while OpenPrivateFile hands a raw descriptor to its caller, who must
 * close it. Nothing is remembered between calls.
 */
#include "util/FileUtil.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <openssl/evp.h>
#include <wx/log.h>

#include "util/Hex.h"
#include "util/Log.h"

namespace Veltrano {
namespace {

using Fd = FileUtil::Descriptor;

// Tightens what `fd` refers to when it is of kind `type` and owned by this user.
void Tighten(int fd, mode_t type, mode_t mode) {
    // Nothing is reported from here. EnsurePrivateFolder relies on the chain check that follows,
    // which reads the mode afresh.
    struct stat st {};
    // The mask 07777 takes in the setuid, setgid and sticky bits, so a folder of mode 2700 is also
    // brought to 0700. One that already has the exact mode is not touched.
    if (::fstat(fd, &st) == 0 && (st.st_mode & S_IFMT) == type && st.st_uid == ::geteuid() &&
        (st.st_mode & 07777) != mode) {
        ::fchmod(fd, mode);
    }
}

// A folder of ours that may not be used: said on stderr and in the log (false).
bool RefuseFolder(const wxString& path, const std::string& reason) {
    // The reason may hold strerror text, which is in the locale's encoding, hence wxConvLibc. The
    // constant false lets a caller refuse and return in one statement.
    const wxString text = wxString::Format("The folder %s is not used: %s", path, wxString(reason.c_str(), wxConvLibc));
    std::fprintf(stderr, "Warning: %s\n", static_cast<const char*>(text.mb_str()));
    VLOG_WARNING("%s", text);
    return false;
}

std::string ToOctal(unsigned mode) {
    // Callers mask with 07777, so the text has four digits: 01777 gives "1777" and 0755 gives
    // "0755".
    char text[8];
    std::snprintf(text, sizeof text, "%04o", mode);
    return text;
}

}  // namespace

FileUtil::SmallFile FileUtil::ReadSmallFile(const std::string& path, size_t maxBytes) {
    SmallFile result;
    // Non-blocking, so that opening a pipe never waits for a writer.
    const Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.fd < 0) {
        // Kept at once, because building the strings below may change errno.
        const int error = errno;
        result.status = error == ENOENT ? SmallFile::Missing : SmallFile::Unreadable;
        result.reason = error == ENOENT ? "no such file" : std::string("cannot open: ") + std::strerror(error);
        return result;
    }
    struct stat st {};
    // This test must come before the first read: a pipe or device got through the non-blocking
    // open and is turned away here.
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        result.status = SmallFile::NotRegular;
        result.reason = "not a regular file";
        return result;
    }
    // Refuses by the reported size before a buffer is allocated. A file of exactly maxBytes
    // passes.
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        result.status = SmallFile::TooLarge;
        result.reason = std::to_string(st.st_size) + " bytes, more than the limit of " + std::to_string(maxBytes);
        return result;
    }
    // Room for the size fstat saw and one byte more; the buffer grows while the file turns out
    // longer (it grew since, or it is a kernel file that reports no size), up to one byte past
    // the limit.
    std::string bytes(static_cast<size_t>(st.st_size) + 1, '\0');
    size_t total = 0;
    for (;;) {
        // A full buffer means there may be more to read. With a reported size of 0 and a limit of
        // 10 the buffer grows 1, 2, 4, 8, 11; once all 11 bytes are filled the file is known to be
        // too long. A 5-byte file gets 6 bytes of room, so the end is seen without growing.
        if (total == bytes.size()) {
            if (bytes.size() > maxBytes) {
                break;
            }
            bytes.resize(std::min(maxBytes + 1, bytes.size() * 2));
        }
        const ssize_t got = ::read(file.fd, &bytes[total], bytes.size() - total);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            result.status = SmallFile::Unreadable;
            result.reason = std::string("cannot read: ") + std::strerror(errno);
            return result;
        }
        if (got == 0) {
            break;
        }
        total += static_cast<size_t>(got);
    }
    // The size seen by fstat is no proof, since the file may have grown. The single byte past the
    // limit is enough to tell.
    if (total > maxBytes) {
        result.status = SmallFile::TooLarge;
        result.reason = "more than the limit of " + std::to_string(maxBytes) + " bytes";
        return result;
    }
    // Cuts off the zero bytes that were never read into.
    bytes.resize(total);
    result.status = SmallFile::Ok;
    result.bytes = std::move(bytes);
    return result;
}

namespace {

// `path` without trailing separators ("/" stays).
std::string WithoutTrailingSlash(std::string path) {
    // "a//" becomes "a", and "//" becomes "/".
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// The folder that holds `path` (given without trailing separators).
std::string ParentFolder(const std::string& path) {
    const size_t slash = path.rfind('/');
    // "a" gives ".", "/a" gives "/" and "/a/b" gives "/a".
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

}  // namespace

bool FileUtil::EnsurePrivateFolder(const wxString& path) {
    const wxCharBuffer localPath = path.fn_str();
    if (!localPath.data() || localPath.length() == 0) {
        return false;
    }
    // Nothing is made inside a folder that another user could change.
    const std::string parent = ParentFolder(WithoutTrailingSlash(localPath.data()));
    std::string reason;
    // A missing parent is not judged here: mkdir then fails and its error is logged.
    if (::access(parent.c_str(), F_OK) == 0 && !FolderChainIsPrivate(parent, &reason)) {
        return RefuseFolder(path, reason);
    }
    // An existing entry is no failure yet; its type and owner are examined below.
    if (::mkdir(localPath.data(), 0700) != 0 && errno != EEXIST) {
        VLOG_ERROR("Cannot create the folder %s: %s", path, wxString(std::strerror(errno), wxConvLibc));
        return false;
    }
    // With O_NOFOLLOW a symbolic link does not open, so the stat below looks at what it leads to.
    // The negative descriptor later keeps Tighten away from that target.
    const Fd folder(::open(localPath.data(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    const bool isFolder = folder.fd >= 0 ? ::fstat(folder.fd, &st) == 0 && S_ISDIR(st.st_mode)
                                         : ::stat(localPath.data(), &st) == 0 && S_ISDIR(st.st_mode);
    if (!isFolder) {
        VLOG_ERROR("%s is not a folder", path);
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        return RefuseFolder(path, "it belongs to another user (uid " + std::to_string(st.st_uid) + ")");
    }
    // A symbolic link to a folder of ours serves, but is not ours to change.
    if (folder.fd >= 0) {
        Tighten(folder.fd, S_IFDIR, 0700);
    }
    // Has to follow the tightening: a folder of ours with mode 0775 would fail this check before
    // it and passes after it. For a link it covers the folders above the target, which the parent
    // check did not see.
    if (!FolderChainIsPrivate(localPath.data(), &reason)) {
        return RefuseFolder(path, reason);
    }
    return true;
}

bool FileUtil::EnsurePrivateFolderAndParents(const wxString& path) {
    const wxCharBuffer localPath = path.fn_str();
    if (!localPath.data() || localPath.length() == 0) {
        return false;
    }
    // Without this, "/x/a/" would not compare equal to the level "/x/a" in the loop below.
    const std::string folder = WithoutTrailingSlash(localPath.data());
    // The missing levels, deepest first; a path has few, but the walk is bounded all the same.
    std::vector<std::string> missing;
    // If only /x exists, "/x/a/b/c" collects c, b, a. lstat counts a dangling link as existing, so
    // the walk stops there instead of going around it.
    for (std::string level = folder; missing.size() < 256;) {
        struct stat st {};
        if (level.empty() || level == "/" || level == "." || ::lstat(level.c_str(), &st) == 0) {
            break;
        }
        missing.push_back(level);
        level = ParentFolder(level);
    }
    for (auto level = missing.rbegin(); level != missing.rend(); ++level) {
        // Going from the top down, each call finds its parent already made and checked. The last
        // level is left to the final call, whose result is the answer.
        if (*level != folder && !EnsurePrivateFolder(wxString(level->c_str(), *wxConvFileName))) {
            return false;
        }
    }
    return EnsurePrivateFolder(path);
}

bool FileUtil::FolderChainIsPrivate(const std::string& path, std::string* reason) {
    const auto fail = [reason](const std::string& why) {
        if (reason) {
            *reason = why;
        }
        return false;
    };
    // Given a null buffer, realpath allocates the result with malloc, so free must release it.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) {
        return fail(path + " cannot be resolved: " + std::strerror(errno));
    }
    // HOME is resolved too, or it would never equal a resolved folder when it leads through a
    // link. If it is unset or cannot be resolved, this stays empty and the walk goes up to "/".
    std::string home;
    if (const char* env = std::getenv("HOME")) {
        std::unique_ptr<char, decltype(&std::free)> realHome(::realpath(env, nullptr), &std::free);
        if (realHome) {
            home = realHome.get();
        }
    }
    const uid_t self = ::geteuid();
    std::string folder = resolved.get();
    for (;;) {
        struct stat st {};
        if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            return fail(folder + " is not a folder");
        }
        // Root is accepted as owner because it can change any folder regardless of the mode.
        if (st.st_uid != self && st.st_uid != 0) {
            return fail(folder + " belongs to another user (uid " + std::to_string(st.st_uid) + ")");
        }
        const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        // /tmp with mode 1777 and owner root passes. A folder of this user with mode 1777 fails,
        // because the sticky bit counts only together with root as owner.
        const bool sticky = (st.st_mode & S_ISVTX) != 0 && st.st_uid == 0;
        if (othersWrite && !sticky) {
            return fail(folder + " may be written by other users (mode " + ToOctal(st.st_mode & 07777) + ")");
        }
        // Tested after the checks, so HOME or "/" is itself judged before the walk ends.
        if (folder == home || folder == "/") {
            return true;
        }
        // The resolved path is absolute, so a slash is always found. Each step drops one
        // component, which makes "/" the last stop.
        const size_t slash = folder.rfind('/');
        folder = slash == 0 ? "/" : folder.substr(0, slash);
    }
}

int FileUtil::OpenPrivateFile(const std::string& path, std::string* reason) {
    const auto fail = [reason](const std::string& why) {
        if (reason) {
            *reason = why;
        }
        return -1;
    };
    constexpr int kFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    // With O_EXCL, success proves that this call made the file, so it needs no check of type or
    // owner.
    int fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
        ::fcntl(fd, F_SETFL, O_WRONLY | O_APPEND);  // blocking writes from here on
        return fd;
    }
    if (errno != EEXIST) {
        return fail(std::string("cannot create it: ") + std::strerror(errno));
    }
    // O_NOFOLLOW refuses a link that stands where the file should be.
    fd = ::open(path.c_str(), kFlags);
    if (fd < 0) {
        return fail(errno == ELOOP ? std::string("it is a symbolic link")
                                   : std::string("cannot open it: ") + std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail("it is not a regular file");
    }
    // Tighten would silently pass over a file of another user, so ownership must be settled before
    // it.
    if (st.st_uid != ::geteuid()) {
        ::close(fd);
        return fail("it belongs to another user (uid " + std::to_string(st.st_uid) + ")");
    }
    Tighten(fd, S_IFREG, 0600);
    ::fcntl(fd, F_SETFL, O_WRONLY | O_APPEND);
    return fd;
}

bool FileUtil::EnsurePrivateFile(const std::string& path) {
    // The descriptor closes at the end of the scope; creating or tightening the file was the
    // purpose.
    const Fd file(OpenPrivateFile(path));
    return file.fd >= 0;
}

bool FileUtil::WriteAll(int fd, const std::string& bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        // A write may take only part: if 6 of 10 bytes go out, the next round offers the remaining
        // 4. On a non-blocking descriptor a full pipe would count as a failure, and
        // OpenPrivateFile returns blocking ones.
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A write that returns 0 sets no errno, so one is supplied for the caller.
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        written += static_cast<size_t>(n);
    }
    return true;
}

void FileUtil::TightenPrivateFile(const std::string& path) {
    // Reading rights are enough, since fchmod depends on the owner and not on how the file was
    // opened.
    const Fd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.fd >= 0) {
        Tighten(file.fd, S_IFREG, 0600);
    }
}

std::string FileUtil::CalcFileMd5(const wxString& path) {
    // The path in the file-name encoding; one that cannot be converted opens nothing.
    const wxCharBuffer localPath = path.fn_str();
    if (!localPath.data() || localPath.length() == 0) {
        return "";
    }
    const Fd file(::open(localPath.data(), O_RDONLY | O_CLOEXEC));
    std::string md5;
    // Filled by the shared routine and dropped here.
    std::string sha256;
    return file.fd >= 0 && DigestOpenFile(file.fd, md5, sha256) ? md5 : "";
}

bool FileUtil::DigestOpenFile(int fd, std::string& md5, std::string& sha256) {
    using Context = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
    const Context md5Context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    const Context shaContext(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // The null tests come first, so that no digest is started on a missing context.
    if (!md5Context || !shaContext || EVP_DigestInit_ex(md5Context.get(), EVP_md5(), nullptr) != 1 ||
        EVP_DigestInit_ex(shaContext.get(), EVP_sha256(), nullptr) != 1) {
        return false;
    }
    // A fixed block keeps memory use independent of the file's size.
    std::vector<unsigned char> buffer(64 * 1024);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;  // a folder, an I/O error: no digest of a part
        }
        if (got == 0) {
            break;
        }
        if (EVP_DigestUpdate(md5Context.get(), buffer.data(), static_cast<size_t>(got)) != 1 ||
            EVP_DigestUpdate(shaContext.get(), buffer.data(), static_cast<size_t>(got)) != 1) {
            return false;
        }
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(md5Context.get(), digest, &length) != 1) {
        return false;
    }
    // MD5 fills 16 bytes, giving 32 digits; SHA-256 then reuses the array for 32 bytes and 64
    // digits. As md5 is assigned before the second digest is finished, the outputs count only when
    // the result is true.
    md5 = ToHexLower(digest, length);
    if (EVP_DigestFinal_ex(shaContext.get(), digest, &length) != 1) {
        return false;
    }
    sha256 = ToHexLower(digest, length);
    return true;
}

}  // namespace Veltrano
