// Dropping the resident pages of read-only font mappings: the pages go from this process, the
// contents stay readable and equal, and other mappings (a writable one, a file that is no font)
// keep theirs.
#include "util/MemoryTrim.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace Veltrano;

namespace {

constexpr size_t kSize = 64 * 4096;

// Resident kB of the mapping that starts at `start`, from /proc/self/smaps; -1 when not found.
long ResidentKb(const void* start) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        const size_t dash = line.find('-');
        if (dash != std::string::npos && dash < 17 && line.find(' ') > dash) {
            inside = std::stoull(line.substr(0, dash), nullptr, 16) == reinterpret_cast<uintptr_t>(start);
        } else if (inside && line.rfind("Rss:", 0) == 0) {
            return std::stol(line.substr(4));
        }
    }
    return -1;
}

struct MappedFile {
    MappedFile(const std::string& name, int prot, int flags) {
        path = testing::TempDir() + name;
        std::vector<char> bytes(kSize);
        for (size_t i = 0; i < kSize; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
        std::ofstream(path, std::ios::binary).write(bytes.data(), kSize);
        const int fd = open(path.c_str(), O_RDONLY);
        data = static_cast<const char*>(mmap(nullptr, kSize, prot, flags, fd, 0));
        close(fd);
        sum = 0;
        for (size_t i = 0; i < kSize; i += 512) sum += static_cast<unsigned char>(data[i]);  // every page
    }
    ~MappedFile() {
        munmap(const_cast<char*>(data), kSize);
        std::remove(path.c_str());
    }
    long Sum() const {
        long s = 0;
        for (size_t i = 0; i < kSize; i += 512) s += static_cast<unsigned char>(data[i]);
        return s;
    }
    std::string path;
    const char* data = nullptr;
    long sum = 0;
};

}  // namespace

TEST(MemoryTrim, FontFilesAreKnownByTheirNames) {
    const std::pair<const char*, bool> cases[] = {
        {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", true},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", true},
        {"/x/Font.OTF", true},
        {"/x/a.otc", true},
        {"/x/type1.pfb", true},
        {"/usr/lib/libcrypto.so.3", false},
        {"/x.ttf/libfoo.so", false},
        {"[heap]", false},
        {"", false},
    };
    for (const auto& [path, font] : cases) {
        EXPECT_EQ(IsFontFile(path), font) << path;
    }
}

TEST(MemoryTrim, DropsTheResidentPagesOfReadOnlyFontMappingsOnly) {
    MappedFile font("trim-test.ttf", PROT_READ, MAP_PRIVATE);
    MappedFile other("trim-test.bin", PROT_READ, MAP_PRIVATE);
    ASSERT_NE(font.data, MAP_FAILED);
    ASSERT_NE(other.data, MAP_FAILED);
    ASSERT_GE(ResidentKb(font.data), static_cast<long>(kSize / 1024));
    const long otherBefore = ResidentKb(other.data);

    EXPECT_GE(ReleaseUnusedMemory(), kSize);

    EXPECT_EQ(ResidentKb(font.data), 0);
    EXPECT_EQ(ResidentKb(other.data), otherBefore);
    // The contents come back from the file, unchanged.
    EXPECT_EQ(font.Sum(), font.sum);
    EXPECT_GT(ResidentKb(font.data), 0);
}

TEST(MemoryTrim, LeavesAWrittenCopyOfAFontAlone) {
    // A private writable mapping may hold changes that exist nowhere else.
    MappedFile font("trim-written.ttf", PROT_READ | PROT_WRITE, MAP_PRIVATE);
    ASSERT_NE(font.data, MAP_FAILED);
    const_cast<char*>(font.data)[0] = 42;
    const long before = ResidentKb(font.data);
    ReleaseUnusedMemory();
    EXPECT_EQ(ResidentKb(font.data), before);
    EXPECT_EQ(font.data[0], 42);
}

TEST(MemoryTrim, LargeBlocksComeFromTheHeapWhileStartingAndAreMappedOnTheirOwnOnceSettled) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator replaces the C library's, which these settings steer";
#endif
    // Display-sized window images: 8 MB at 1080p; 2 MB is the smallest such block of interest.
    struct Case {
        void (*mode)();
        size_t size;
        bool ownMapping;
    };
    const Case cases[] = {
        {TakeLargeBlocksFromTheHeap, 8u << 20, false},
        {TakeLargeBlocksFromTheHeap, 2u << 20, false},
        {MapLargeBlocksOnTheirOwn, 8u << 20, true},
        {MapLargeBlocksOnTheirOwn, 2u << 20, true},
    };
    for (const auto& c : cases) {
        c.mode();
        const size_t before = mallinfo2().hblks;
        char* volatile block = static_cast<char*>(std::malloc(c.size));
        ASSERT_NE(block, nullptr);
        block[c.size - 1] = 1;
        EXPECT_EQ(mallinfo2().hblks - before, c.ownMapping ? 1u : 0u) << c.size;
        std::free(block);
    }
    // What the settled program uses.
    MapLargeBlocksOnTheirOwn();
}
