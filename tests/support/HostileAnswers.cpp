/*
 * Builds replies whose body is produced while it is being sent, by a source callback that gives up
 * once the writer reports failure, and reads the process's own peak memory from /proc.
 */
#include "support/HostileAnswers.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace Veltrano {
namespace Test {

Reply OversizedAnswer(uint64_t size, bool announced) {
    Reply reply = Reply::Json(200, "");
    reply.contentLength = announced ? static_cast<long long>(size) : Reply::kNone;
    // The size is captured by value because the callback is run after this function has returned.
    // A size of 100000 goes out as 65536 bytes and then 34464; size 0 writes nothing.
    reply.source = [size](BodyWriter& writer) {
        const std::string piece(65536, ' ');
        for (uint64_t sent = 0; sent < size;) {
            const size_t count = static_cast<size_t>(std::min<uint64_t>(piece.size(), size - sent));
            if (!writer.Write(piece.substr(0, count))) {
                return;
            }
            sent += count;
        }
    };
    return reply;
}

Reply DrippingAnswer(const std::string& body, int everyMs) {
    Reply reply = Reply::Json(200, "");
    reply.contentLength = static_cast<long long>(body.size());
    reply.source = [body, everyMs](BodyWriter& writer) {
        for (char c : body) {
            if (!writer.Write(std::string(1, c)) || !writer.Wait(everyMs)) {
                return;
            }
        }
    };
    return reply;
}

long PeakResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The number after the tag is padded with blanks, which the stream extraction skips.
        if (line.compare(0, 6, "VmHWM:") == 0) {
            std::istringstream fields(line.substr(6));
            long kb = -1;
            fields >> kb;
            return kb;
        }
    }
    return -1;
}

}  // namespace Test
}  // namespace Veltrano
