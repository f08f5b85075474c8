// A library planted where a plugin might wrongly be looked for: loading it is
// enough to run it, and it leaves the file $PLANTED_MARK as its trace.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace {

__attribute__((constructor)) void markThatItRan() {
    if (const char* mark = std::getenv("PLANTED_MARK")) {
        const int fd = open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0)
            close(fd);
    }
}

}  // namespace
