/*
 * Converts through wxConvLibc; a null buffer, which means failure, becomes an empty string.
 */
#include "util/LocaleText.h"

namespace Veltrano {

std::string ToLocaleBytes(const wxString& text) {
    const wxCharBuffer bytes = text.mb_str(wxConvLibc);
    return bytes.data() ? std::string(bytes.data(), bytes.length()) : std::string();
}

}  // namespace Veltrano
