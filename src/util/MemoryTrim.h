#pragma once

#include <cstddef>
#include <string>

namespace Veltrano {

// Gives back memory that start-up left resident but the settled program does not use:
// the allocator's free pages (malloc_trim) and the pages of the font files mapped read-only
// into the process. Reading a glyph maps the file's pages around it too (the kernel's
// fault-around, 64 KB a fault), so the first screen leaves megabytes of CJK font files
// mapped; they are clean copies of the file, dropped from this process only and mapped
// again, from the page cache, when a glyph needs them. Returns the number of font bytes
// whose pages were dropped (the mappings' sizes). Safe from any thread.
size_t ReleaseUnusedMemory();

// Whether a mapped file is a font file (by its name: .ttf, .ttc, .otf, .otc, .pfb).
bool IsFontFile(const std::string& path);

}  // namespace Veltrano
