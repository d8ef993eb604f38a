#include "util/MemoryTrim.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <sstream>

namespace Veltrano {

bool IsFontFile(const std::string& path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) {
        return false;
    }
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return ext == "ttf" || ext == "ttc" || ext == "otf" || ext == "otc" || ext == "pfb";
}

namespace {
constexpr int kOwnMappingFrom = 1 << 20;
// glibc's largest threshold on 64 bits: every block short of it comes from the heap.
constexpr int kHeapUpTo = 32 << 20;
}  // namespace

void TakeLargeBlocksFromTheHeap() {
    mallopt(M_MMAP_THRESHOLD, kHeapUpTo);
}

void MapLargeBlocksOnTheirOwn() {
    mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom);
}

size_t ReleaseUnusedMemory() {
    malloc_trim(0);
    size_t dropped = 0;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // start-end perms offset dev inode path
        std::istringstream fields(line);
        std::string range, perms, offset, device, inode, path;
        fields >> range >> perms >> offset >> device >> inode;
        std::getline(fields >> std::ws, path);
        // Read-only private mappings only: nothing in them was ever written, so dropping a
        // page loses nothing; it is read from the file again on the next access.
        if (perms.size() < 4 || perms[0] != 'r' || perms[1] != '-' || perms[2] != '-' || perms[3] != 'p' ||
            !IsFontFile(path)) {
            continue;
        }
        const size_t dash = range.find('-');
        if (dash == std::string::npos) {
            continue;
        }
        const uintptr_t start = std::stoull(range.substr(0, dash), nullptr, 16);
        const uintptr_t end = std::stoull(range.substr(dash + 1), nullptr, 16);
        if (end > start && madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED) == 0) {
            dropped += end - start;
        }
    }
    return dropped;
}

}  // namespace Veltrano
