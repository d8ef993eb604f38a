#pragma once

// The stand-in whiteboard program's start record, for the tests that run it: with
// VELTRANO_WHITEBOARD_RECORD set it appends one line per start,
//   pid=<pid> child=<pid> argc=<count> link=<link with the token masked>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace Veltrano {
namespace Test {

inline std::vector<std::string> WhiteboardStarts(const std::string& record) {
    std::vector<std::string> lines;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A number field of a start line ("pid", "child", "argc"); -1 when missing.
inline int WhiteboardStartField(const std::string& line, const std::string& key) {
    const size_t at = line.find(key + "=");
    return at == std::string::npos ? -1 : std::stoi(line.substr(at + key.size() + 1));
}

// Gone, or a zombie waiting for its parent.
inline bool ProcessEnded(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) {
        return true;
    }
    const std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = content.rfind(')');
    return content.empty() ||
           (close != std::string::npos && content.size() > close + 2 && content[close + 2] == 'Z');
}

}  // namespace Test
}  // namespace Veltrano
