#pragma once

#include <cstdint>
#include <string>

#include "services/HttpTestServer.h"

namespace Veltrano {
namespace Test {

// Answers of a hostile server, for the test server's scripts.

// A 200 answer of `size` bytes of filler, streamed in pieces (the server never holds it
// whole): with a Content-Length when `announced`, else ending only when the connection
// closes.
Reply OversizedAnswer(uint64_t size, bool announced);

// A 200 answer whose body (announced with its length) drips in one byte every `everyMs`.
Reply DrippingAnswer(const std::string& body, int everyMs);

// The most memory this process has held resident so far (VmHWM), in kB; -1 when unknown.
long PeakResidentKb();

// How much the peak resident size may grow while a client refuses a 100 MB answer: far below
// the answer. AddressSanitizer's freed-memory quarantine and shadow pages hold more of what
// the client read and let go.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kRefusedAnswerGrowthKb = 64 * 1024;
#else
constexpr long kRefusedAnswerGrowthKb = 32 * 1024;
#endif

}  // namespace Test
}  // namespace Veltrano
