// The fuzz targets' private temporary directory and its emptiness check.
#include "fuzzsupport.h"
#include "platform/linux/user/messagebox.h"
#include "platform/winapi.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>


namespace fs = std::filesystem;

FuzzWorkspace::FuzzWorkspace() {
    std::string pattern = (fs::temp_directory_path() / "vellumine-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    root_ = pattern;
    temp_ = root_ + "/tmp";
    fs::create_directory(temp_);
    setenv("TMPDIR", temp_.c_str(), 1);
    setMessageBoxMode(MessageBoxMode::standardError);
}

FuzzWorkspace::~FuzzWorkspace() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

std::string FuzzWorkspace::writeInput(const std::uint8_t* data, std::size_t size, const char* name) {
    std::string path = root_ + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

void FuzzWorkspace::requireTempEmpty() const {
    bool empty = true;
    for (const auto& entry : fs::directory_iterator(temp_)) {
        std::fprintf(stderr, "left behind: %s\n", entry.path().c_str());
        empty = false;
    }
    if (!empty)
        std::abort();
}

FuzzWorkspace& fuzzWorkspace() {
    static FuzzWorkspace workspace;
    return workspace;
}

void forgetMessages() {
    clearRecordedMessageBoxes();
}
