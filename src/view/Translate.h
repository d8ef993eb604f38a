#pragma once

// The interface's message ids are Simplified Chinese UTF-8 literals. The toolkit's own `_`
// reads a literal in the C library's character set, which is plain ASCII until a locale is
// set (and stays so on a system without the Chinese locale installed): every label would
// come out empty. Include this header last; `_` then reads the id as UTF-8, looks it up in
// the catalogues as before, and the catalogue tools still find `_("...")`.
#include <wx/string.h>
#include <wx/translation.h>

#undef _
#define _(s) wxGetTranslation(wxString::FromUTF8(s))
