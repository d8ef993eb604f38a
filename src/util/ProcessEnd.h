#pragma once

namespace Veltrano {

// Ends the process at once with `status`, without the process-wide clean-up (static
// objects, atexit handlers): for a program whose threads may still use that state, or
// whose answer is its exit status. The standard streams are flushed first. In a build
// with the leak checker its check runs before the end (an end through _exit is otherwise
// never checked); a leak then ends the process with the checker's own status.
[[noreturn]] void EndProcessNow(int status);

}  // namespace Veltrano
