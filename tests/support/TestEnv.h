#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Veltrano {
namespace Test {

// The temporary home folder of this test process (HOME points at it).
const std::string& HomeDir();

// The bound of a wait for something to happen, `ms` as a plain build on a quiet machine needs
// it, grown by how much slower this build runs (a sanitizer build) and by how loaded the
// machine is now (LoadFactor). Bounds under a second are pumps for a moment, or waits that
// expect nothing to come, and stay as they are.
int WaitBoundMs(int ms);

// Waits until `done` holds, at most `boundMs` (pass a bound from WaitBoundMs); its last answer.
// For what sends no notice (a file, a pixel, a stand-in's report): it looks again after a 5 ms
// pause. Any thread.
bool WaitUntil(const std::function<bool()>& done, int boundMs);

// Reads what `fd` (a pipe or a socket) gives, appending it to `text`, until `whole(text)` holds,
// the other end closes or `boundMs` has passed: no read waits past the bound. Whether `whole`
// held. Any thread.
bool ReadUntil(int fd, std::string& text, const std::function<bool(const std::string&)>& whole, int boundMs);

// How much longer things take on this machine now than on a quiet one: 1 plus the processes
// ready to run (the last minute's load average) per core this process may run on, at most 4.
double LoadFactor();

// A fresh empty folder below the temporary home, removed with the home at exit.
std::string MakeTempDir(const std::string& prefix = "tmp");

// The repository's top folder (for fixtures and scripts).
std::string SourceDir();

// Reads or writes a whole file; ReadFile gives "" for a missing file.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);

// Runs a program (found on PATH) with an argument vector and returns what it wrote
// to its standard output; its exit code goes to *exitCode when given.
std::string RunAndCapture(const std::string& program, const std::vector<std::string>& args,
                          int* exitCode = nullptr);

// Whether a child of this process has ended and not been collected (a zombie).
bool HasUnreapedChild();

// Changes the working directory (relative resource paths resolve against it) and restores
// it on scope exit.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& dir);
    ~WorkingDirectory();
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::string m_previous;
};

// Sets up HOME and removes it again (called by the test main).
void SetUpTestHome();
void TearDownTestHome();

}  // namespace Test
}  // namespace Veltrano
