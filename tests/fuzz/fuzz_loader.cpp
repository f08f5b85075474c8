// Fuzzes the show loader: any bytes as a show file, loaded and unloaded, with
// nothing left in the temporary directory afterwards.
#include "fuzzsupport.h"
#include "show/loader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzWorkspace& workspace = fuzzWorkspace();
    std::string path = workspace.writeInput(data, size, "show.dat");
    ShowHeader header{};
    SlideRecord* first = loadShow(path.c_str(), header);
    unloadShow(first, header);
    forgetMessages();
    workspace.requireTempEmpty();
    return 0;
}
