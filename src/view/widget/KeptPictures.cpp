/*
 * Both lookups describe what the picture is made from, as an entry and a test, and share one
 * search that returns the kept picture or makes a new one. Entries stand in the order they were
 * made, and a hit does not move them.
 */
#include "view/widget/KeptPictures.h"

namespace Veltrano {

wxBitmap KeptPictures::Get(const wxString& path, const std::string& look, const std::function<wxBitmap()>& make) {
    struct stat file {};
    if (::stat(path.fn_str(), &file) != 0 || !S_ISREG(file.st_mode)) {
        return wxNullBitmap;
    }
    // The nanoseconds tell apart two writes within the same second.
    const auto sameFile = [&](const Kept& k) {
        return k.device == file.st_dev && k.inode == file.st_ino && k.size == file.st_size &&
               k.changed.tv_sec == file.st_mtim.tv_sec && k.changed.tv_nsec == file.st_mtim.tv_nsec;
    };
    return Find(
        path, look, sameFile,
        {path, look, file.st_dev, file.st_ino, file.st_size, file.st_mtim, wxNullBitmap, wxNullBitmap}, make);
}

wxBitmap KeptPictures::Get(const wxString& name, const std::string& look, const wxBitmap& source,
                           const std::function<wxBitmap()>& make) {
    const auto sameSource = [&](const Kept& k) { return k.source.IsOk() && k.source.IsSameAs(source); };
    return Find(name, look, sameSource, {name, look, 0, 0, 0, {}, source, wxNullBitmap}, make);
}

wxBitmap KeptPictures::Find(const wxString& path, const std::string& look,
                            const std::function<bool(const Kept&)>& same, Kept entry,
                            const std::function<wxBitmap()>& make) {
    for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
        if (it->path != path || it->look != look) {
            continue;
        }
        if (same(*it)) {
            return it->picture;
        }
        // Erasing invalidates the iterator, so the loop must end here.
        m_kept.erase(it);  // what it was made from changed: the old picture goes
        break;
    }
    entry.picture = make();
    if (!entry.picture.IsOk() || m_most == 0) {
        return entry.picture;
    }
    if (m_kept.size() >= m_most) {
        // Rounded up so that at least one entry goes: a limit of 5 drops 3, and a limit of 1 drops
        // 1.
        m_kept.erase(m_kept.begin(), m_kept.begin() + static_cast<std::ptrdiff_t>((m_most + 1) / 2));
    }
    m_kept.push_back(entry);
    return entry.picture;
}

}  // namespace Veltrano
