#pragma once

#include <string>

#include <wx/string.h>

namespace Veltrano {

// A wx string as bytes in the C library's locale encoding; "" when the text cannot
// be converted.
std::string ToLocaleBytes(const wxString& text);

}  // namespace Veltrano
