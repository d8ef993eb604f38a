#pragma once

// The programs the client runs: a command, a program whose output is read, and a program
// watched until it ends. Each is started from an argument vector, never through a shell
// (argv[0] is looked up on PATH when it holds no "/"); the standard streams are the
// client's unless said otherwise, and no other descriptor of the client reaches the child.
//
// Every child is started through GLib, and the end of every child is taken by GLib. The
// toolkit's own way (wxExecute and wxProcess) is not used anywhere in the client: it
// takes SIGCHLD with a handler that is not safe when the signal lands on another thread
// than the main one (a lost wake-up leaves every later child unreaped and the loop deaf
// to signals), and it replaces GLib's SIGCHLD handler, so the ends of the web view's
// helper processes (which GLib watches) are lost, and GLib's taking the signal back
// loses the toolkit's. GLib's handler only flags the signal and wakes its own thread, and
// it serves every loop of the GUI thread, a modal box's as well.
//
// Starting a program (the fork, and the wait until the child has run its program or failed
// to) is waiting on another process: RunDetached and WatchedChild make it on a background
// worker, so their callers (the GUI thread) never wait for a child.
//
// Threads: RunDetached and RunForOutput from any thread (RunForOutput waits for its
// child, so never from the GUI thread). WatchedChild on the thread that runs GLib's default
// main context (the GUI thread), which is where its end is reported.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Veltrano {

// Starts `argv` on a background worker and waits for nothing; its end is collected by a
// watch in GLib's default context (the GUI thread's loop). A program that cannot be started
// gives a warning in the log. False only for an empty `argv`.
bool RunDetached(const std::vector<std::string>& argv);

// Runs `argv` with its standard input from /dev/null and returns what it wrote to its
// standard output. Waits at most `timeoutMs` in all: a program still running then is
// killed (what it wrote so far is returned). The child is collected before this returns.
// "" when it could not be started. With `errors`, the program's standard error is read into
// it (its first 4 KiB) instead of reaching the client's own.
std::string RunForOutput(const std::vector<std::string>& argv, int timeoutMs, std::string* errors = nullptr);

// One child at a time, watched from the moment it is started: its end is reported to the
// end handler from the event loop (never inside Start), with its exit code (the negative
// signal number when a signal ended it). The child is collected in any case: after Kill
// and after this object is gone its end is taken but no longer reported, so no child is
// left a zombie and the destructor waits for nothing. A child that leads a process group
// takes its group with it: when its end is taken, whatever of the group still runs is
// killed (signal 9), however the leader ended.
class WatchedChild {
public:
    using EndHandler = std::function<void(int exitCode)>;

    explicit WatchedChild(EndHandler onEnd);
    // Leaves a running child running (and watched); see Kill.
    ~WatchedChild();
    WatchedChild(const WatchedChild&) = delete;
    WatchedChild& operator=(const WatchedChild&) = delete;

    // Starts `argv` unless a child runs (or is being started); with `groupLeader` the child
    // leads a process group of its own, so that Kill reaches the children it starts too.
    // Returns at once: the start is made on a background worker, and the child counts as
    // running from here. One that could not be started (a warning in the log) is reported as
    // an end with exit code 127, from the event loop. False when one runs already or `argv`
    // is empty.
    bool Start(const std::vector<std::string>& argv, bool groupLeader);
    // Sends `signal` to the running child (to its whole group when it leads one) and forgets
    // it: its end is not reported. A child still being started gets the signal as soon as it
    // exists. The result of kill(2): 0, or -1 (also when none runs).
    int Kill(int signal);

    bool IsRunning() const;
    // The running child's process id; 0 when none runs or it is still being started.
    int Pid() const;

    struct Run;  // one started child, shared with its watch

private:
    static int OnStarted(void* data);
    static void OnChildEnded(int pid, int status, void* data);

    EndHandler m_onEnd;
    std::shared_ptr<Run> m_run;
    std::shared_ptr<WatchedChild*> m_self;  // the watch's way back here; cleared when gone
};

}  // namespace Veltrano
