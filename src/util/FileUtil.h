#pragma once

#include <string>

#include <wx/string.h>

namespace Veltrano {

class FileUtil {
public:
    // The MD5 digest of the file's contents as 32 lower-case hexadecimal digits, read
    // in blocks; "" when the file cannot be opened or read (never the digest of the
    // bytes read so far).
    static std::string CalcFileMd5(const wxString& path);
};

}  // namespace Veltrano
