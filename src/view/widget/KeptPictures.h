#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/string.h>

namespace Veltrano {

// Pictures made from image files, kept so that one file in one look is read, decoded and
// shaped once: the same icons and default pictures are asked for again on every change of a
// tile's marks and on every gallery page. A kept picture stands for its file only while the
// file is the same one (device, inode, size and change time): a file written anew, such as a
// downloaded avatar, is read again. At most `most` pictures are kept; when that many are,
// the older half goes.
//
// GUI thread only: the pictures are the toolkit's bitmaps (shared by reference count; a
// caller that draws into one gets its own copy, as with any bitmap).
class KeptPictures {
public:
    explicit KeptPictures(size_t most) : m_most(most) {}

    // The picture `make` makes from the file at `path` in the look `look` (what tells apart
    // pictures made differently from one file: size, colours, scale). An invalid bitmap, and
    // `make` is not called, when `path` is not a regular file; a picture `make` could not
    // make is not kept.
    wxBitmap Get(const wxString& path, const std::string& look, const std::function<wxBitmap()>& make);
    // The same for a picture made from `source`, a picture known by `name` that comes from
    // elsewhere (a downloaded avatar from the avatar cache): kept while `name` gives that same
    // `source` (another one, such as a newer download, makes it anew). The kept picture holds
    // `source` as long as it is kept.
    wxBitmap Get(const wxString& name, const std::string& look, const wxBitmap& source,
                 const std::function<wxBitmap()>& make);
    // Lets every kept picture go.
    void Clear() { m_kept.clear(); }

    size_t Count() const { return m_kept.size(); }

private:
    struct Kept {
        wxString path;
        std::string look;
        dev_t device;
        ino_t inode;
        off_t size;
        timespec changed;
        wxBitmap source;  // what a picture not made from a file was made from
        wxBitmap picture;
    };
    // The kept picture of `path` in `look` when `same` says it still stands for it (one that
    // does not goes), else the one `make` makes, kept as `entry`.
    wxBitmap Find(const wxString& path, const std::string& look, const std::function<bool(const Kept&)>& same,
                  Kept entry, const std::function<wxBitmap()>& make);

    size_t m_most;
    std::vector<Kept> m_kept;
};

}  // namespace Veltrano
