#include "view/widget/KeptPictures.h"

namespace Veltrano {

wxBitmap KeptPictures::Get(const wxString& path, const std::string& look, const std::function<wxBitmap()>& make) {
    struct stat file {};
    if (::stat(path.fn_str(), &file) != 0 || !S_ISREG(file.st_mode)) {
        return wxNullBitmap;
    }
    for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
        if (it->path != path || it->look != look) {
            continue;
        }
        if (it->device == file.st_dev && it->inode == file.st_ino && it->size == file.st_size &&
            it->changed.tv_sec == file.st_mtim.tv_sec && it->changed.tv_nsec == file.st_mtim.tv_nsec) {
            return it->picture;
        }
        m_kept.erase(it);  // the file changed: its old picture goes
        break;
    }
    const wxBitmap picture = make();
    if (!picture.IsOk() || m_most == 0) {
        return picture;
    }
    if (m_kept.size() >= m_most) {
        m_kept.erase(m_kept.begin(), m_kept.begin() + static_cast<std::ptrdiff_t>((m_most + 1) / 2));
    }
    m_kept.push_back({path, look, file.st_dev, file.st_ino, file.st_size, file.st_mtim, picture});
    return picture;
}

}  // namespace Veltrano
