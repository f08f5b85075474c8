// Fuzzes the profile (INI) functions: any bytes as the settings file, read,
// then one key written. What is written reads back, and writing it again
// leaves the file as it is.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzzsupport.h"
#include "platform/winapi.h"

namespace {
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzWorkspace& workspace = fuzzWorkspace();
    static const std::string windowsDirectory = [&] {
        std::string directory = workspace.tempDirectory() + "/../windows";
        std::filesystem::create_directories(directory);
        setenv("VELLUMINE_WINDIR", directory.c_str(), 1);
        return directory;
    }();
    std::string path = windowsDirectory + "/control.ini";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    const char* section = "Screen Saver.Quillmoor";
    GetPrivateProfileIntA(section, "Speed", 50, "control.ini");
    GetPrivateProfileIntA("other", "key", 7, "control.ini");

    UINT value = size ? data[0] * 257u : 4464u;
    char text[16];
    std::snprintf(text, sizeof text, "%u", value);
    WritePrivateProfileStringA(section, "Speed", text, "control.ini");
    if (GetPrivateProfileIntA(section, "Speed", 50, "control.ini") != value)
        std::abort();
    std::string written = readAll(path);
    WritePrivateProfileStringA(section, "Speed", text, "control.ini");
    if (readAll(path) != written)
        std::abort();
    workspace.requireTempEmpty();
    return 0;
}
