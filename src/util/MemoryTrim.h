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

// Where the allocator takes large blocks from (a display-sized window image is 8 MB at 1080p).
// Settled, every block of 1 MB or more is mapped on its own and returned to the system when it
// is freed: the heap would otherwise keep tens of MB it cannot give back. While the program
// starts, the launch screen's pictures are made one after another; from the heap, each one
// reuses the pages the one before it freed instead of faulting in fresh pages (a tenth of a
// second of the launch screen's first picture where page faults are costly, as in a virtual
// machine). The program starts with the first and switches to the second when it gives back
// what start-up left resident.
void TakeLargeBlocksFromTheHeap();
void MapLargeBlocksOnTheirOwn();

// Whether a mapped file is a font file (by its name: .ttf, .ttc, .otf, .otc, .pfb).
bool IsFontFile(const std::string& path);

}  // namespace Veltrano
