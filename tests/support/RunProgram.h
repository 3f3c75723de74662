#pragma once
// Runs a shell command (a program under test) and keeps what it printed,
// stdout and stderr together, as text and as lines.
#include <sys/wait.h>
#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace shamble_test {

struct RunResult {
    int exitCode = -1;
    std::vector<std::string> lines;
    std::string all;
};

inline RunResult RunCommand(const std::string& command) {
    RunResult r;
    const std::string cmd = command + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    while (fgets(buf.data(), buf.size(), p)) r.all += buf.data();
    const int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream in(r.all);
    for (std::string line; std::getline(in, line);) r.lines.push_back(line);
    return r;
}

// The lines that start with `prefix`, in order.
inline std::vector<std::string> LinesStarting(const RunResult& r, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& l : r.lines)
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

}  // namespace shamble_test
