#pragma once

#include <functional>
#include <string>

namespace Veltrano {

// The rules for a package that the client downloads to have it installed, shared by both ways
// a package comes (the software update, and the client a server demands): fetched over https
// only (plain http where the deployment allows it), into a private folder of this user below
// folders no other user can change, never longer than announced (HttpDownloader), compared
// with its announced MD5 digest in any letter case, and handed to the installer in a form no
// other user can change between its last check and its use.
namespace PackageFile {

// Whether `url` may serve a package: https, or http when `allowPlainHttp`.
bool AddressAllowed(const std::string& url, bool allowPlainHttp);

// Whether the deployment lets updates come over plain http ("updateOptions":
// {"allowPlainHttp": true}; a development setting for stand-ins on this machine).
bool DeploymentAllowsPlainHttp();

// The announced digest against the computed one (hexadecimal digits in any letter case); an
// empty announced digest never matches.
bool SameDigest(const std::string& announced, const std::string& actual);

// Makes `folder` the private folder for packages (FileUtil::EnsurePrivateFolder: 0700, this
// user's, below folders no other user can change), which must be a folder itself, not a link
// to one; false with a logged reason when it cannot be.
bool PrepareFolder(const std::string& folder);

// What a hand-over came to.
enum class HandOver {
    Installed,    // the installer accepted the package
    Unverified,   // not handed over: the file or its folders are not what was checked
    InstallFailed,  // handed over, and the installer refused or failed
};

// The installer: the package's path and the SHA-256 digest (64 lower-case hexadecimal digits)
// of the bytes that were checked, for the installer to compare with what it reads. Blocking.
using Installer = std::function<bool(const std::string& path, const std::string& sha256)>;

// Hands the package at `path` to `install` when it is still the one that was downloaded: its
// folders are private (FileUtil::FolderChainIsPrivate), it is a regular file of this user that
// no one else may write, not reached through a link, and its MD5 digest matches `announcedMd5`.
// The file is opened once for these checks and kept open until `install` returns, and the path
// must still lead to that same file when it is handed over. Every refusal is logged.
HandOver Install(const std::string& path, const std::string& announcedMd5, const Installer& install);

}  // namespace PackageFile
}  // namespace Veltrano
