#pragma once

#include <unistd.h>

#include <string>

#include <wx/string.h>

namespace Veltrano {

class FileUtil {
public:
    // Closes a descriptor (-1: none) when it goes out of scope.
    struct Descriptor {
        explicit Descriptor(int fd) : fd(fd) {}
        ~Descriptor() {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;
        const int fd;
    };

    // The MD5 digest of the file's contents as 32 lower-case hexadecimal digits, read
    // in blocks; "" when the file cannot be opened or read (never the digest of the
    // bytes read so far).
    static std::string CalcFileMd5(const wxString& path);

    // The MD5 and SHA-256 digests (lower-case hexadecimal) of what the open file `fd` holds
    // from its current position to its end, in one pass; false when it cannot be read.
    static bool DigestOpenFile(int fd, std::string& md5, std::string& sha256);

    // A file that must be small and regular, read whole.
    struct SmallFile {
        enum Status { Ok, Missing, NotRegular, TooLarge, Unreadable };
        Status status = Missing;
        std::string bytes;   // the content when Ok
        std::string reason;  // a readable reason when not Ok
    };
    // Reads `path` (a symbolic link is followed) when it is a regular file of at most
    // `maxBytes` bytes. Anything else (a device, a pipe, a folder) is never read from.
    static SmallFile ReadSmallFile(const std::string& path, size_t maxBytes);

    // Makes the folder `path` with mode 0700 when it is missing (its parent must
    // exist), or tightens an existing folder owned by this user to 0700. A symbolic
    // link is never followed for the change; one that leads to a folder of this user
    // still serves. A folder of another user (or a link to one), or one below a folder
    // that another user could change (see FolderChainIsPrivate), is refused with a
    // Warning on stderr and in the log: another user could read, plant or swap what we
    // write there. False (with a line saying why) when there is no usable folder.
    static bool EnsurePrivateFolder(const wxString& path);
    // EnsurePrivateFolder, making the missing folders above `path` first, each the same
    // way (0700, never inside a folder that another user could change): nothing is made
    // below the first folder that is refused.
    static bool EnsurePrivateFolderAndParents(const wxString& path);

    // Whether no other user can change what the existing folder `path` leads to: the folder
    // (links resolved) and each folder above it up to HOME (or up to "/" for a folder
    // outside HOME) belongs to this user or to root, and no other user may write into it
    // (a root folder with the sticky bit, like /tmp, lets others add entries but never
    // rename ours). False with `reason` naming the first folder that fails.
    static bool FolderChainIsPrivate(const std::string& path, std::string* reason = nullptr);

    // Opens `path` for appending (O_WRONLY | O_APPEND | extraFlags) as a private file: a
    // new file is created exclusively with mode 0600; an existing one is taken only when
    // it is a regular file of this user (tightened to 0600, content kept); a symbolic
    // link is never followed. The descriptor, or -1 with `reason` set.
    static int OpenPrivateFile(const std::string& path, std::string* reason = nullptr);

    // OpenPrivateFile, closed again at once: true when `path` is (now) a private file.
    static bool EnsurePrivateFile(const std::string& path);

    // Tightens an existing regular file of this user at `path` to 0600. A symbolic
    // link is never followed, and nothing is created.
    static void TightenPrivateFile(const std::string& path);

    // Writes all of `bytes` to `fd` (a write cut by a signal goes on). False, with errno
    // set, when a write fails.
    static bool WriteAll(int fd, const std::string& bytes);
};

}  // namespace Veltrano
