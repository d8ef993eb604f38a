/*
 * Ends the process through `_exit`, which flushes nothing and never returns, so flush and leak
 * check come first.
 */
#include "util/ProcessEnd.h"

#include <unistd.h>

#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace Veltrano {

void EndProcessNow(int status) {
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    ::_exit(status);
}

}  // namespace Veltrano
