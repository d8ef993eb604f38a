#pragma once

// Pictures read and written through the toolkit's image codecs without a message, on any
// thread.
//
// A thread of ours (a worker, a download, a timer of Poco's pool) never silences the
// toolkit's log with a toolkit logging object (wxLogNull): off the GUI thread that object
// keeps its switch in the toolkit's per-thread log state, which stays behind for the rest of
// the process. It calls the codecs quietly instead (asked not to be verbose), decodes PNG
// with GdkPixbuf (the toolkit's PNG codec logs libpng's errors however it is asked) and opens
// files itself: nothing here logs or touches the toolkit's log, so it leaves nothing per
// thread. What failed is told by the result; the caller says what is worth a line of its own.
// Encoding writes to memory only (a stream of the toolkit's onto a file logs a failed write).

#include <string>

#include <wx/image.h>
#include <wx/mstream.h>

namespace Veltrano {

// Decodes `bytes` as `type` (wxBITMAP_TYPE_ANY: whichever codec recognises them) into
// `image`. False when no codec reads them.
bool DecodeImageQuietly(const std::string& bytes, wxBitmapType type, wxImage& image);

// Reads the file at `path` (UTF-8) and decodes it as DecodeImageQuietly does. False when the
// file cannot be read (missing, not a regular file, over `maxBytes`) or does not decode.
bool LoadImageQuietly(const std::string& path, wxBitmapType type, wxImage& image,
                      size_t maxBytes = 64 * 1024 * 1024);

// Encodes `image` as `type` onto `out`, a stream in memory. False when there is no codec for
// it or it fails.
bool EncodeImageQuietly(const wxImage& image, wxMemoryOutputStream& out, wxBitmapType type);

}  // namespace Veltrano
