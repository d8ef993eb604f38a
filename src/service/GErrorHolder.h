#pragma once

#include <glib.h>
#include <wx/string.h>

namespace Veltrano {

// The error of one GLib call (pass &holder.error), freed when the holder goes.
struct GErrorHolder {
    GErrorHolder() = default;
    GErrorHolder(const GErrorHolder&) = delete;
    GErrorHolder& operator=(const GErrorHolder&) = delete;
    ~GErrorHolder() { g_clear_error(&error); }

    // The error's message for a log line; empty when there is none.
    wxString Message() const { return wxString::FromUTF8(error && error->message ? error->message : ""); }

    GError* error = nullptr;
};

}  // namespace Veltrano
