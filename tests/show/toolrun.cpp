// vellumine-show run through the shell, its output gathered.
#include "toolrun.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

// Joins standard error to the pipe with 2>&1 and reads to the end before pclose collects the
// status; the shell splits and expands arguments, so special characters need quoting.
ToolRun runTool(const std::string& arguments) {
    std::string command = std::string(VELLUMINE_SHOW_TOOL) + " " + arguments + " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    std::array<char, 4096> buffer;
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        output.append(buffer.data(), n);
    int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}
