#pragma once

#include <string>
#include <vector>

namespace Veltrano {
namespace Test {

// Watches, for the whole test program, that no thread the toolkit did not start calls into
// the toolkit's log (which would leave the toolkit's per-thread log record behind on it):
// the three entries of the toolkit's log that make that record are taken over here and
// passed on. Each such call is remembered with the test that ran and where it came from,
// except those of a thread the toolkit is starting (before wxThread::This() knows it).
void WatchToolkitLogThreads();

// The calls seen so far (at most a few, each with its backtrace), and forgets them.
std::vector<std::string> TakeForeignToolkitLogCalls();

}  // namespace Test
}  // namespace Veltrano
