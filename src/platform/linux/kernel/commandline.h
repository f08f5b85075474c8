// The command line in Windows form, made in kernel.cpp beside GetCommandLineA.
#pragma once

#include <string>

namespace platform {

// The program's path in Windows form followed by its arguments.
std::string commandLineFrom(int argc, char** argv);

}  // namespace platform

// Sets the line GetCommandLineA returns, for the "/p" test of window creation.
void setCommandLine(const std::string& line);
