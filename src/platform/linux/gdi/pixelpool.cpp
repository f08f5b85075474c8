// The pool of large pixel blocks (see pixelpool.h).
#include "platform/linux/gdi/pixelpool.h"

#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

// Smaller blocks come and go through malloc as they are; only blocks the
// system would map afresh every time are worth keeping.
constexpr std::size_t smallestKept = std::size_t{1} << 20;
// A 4K slide at a time needs two (its picture and its surface) and a third
// while the next slide's surface is made before the last one is given back.
constexpr std::size_t blocksKept = 3;
// Larger blocks (pictures of more than 64 megapixels, which hardly come
// twice) go back to the system at once, so that a huge picture costs its
// memory only while it is drawn.
constexpr std::size_t largestKept = std::size_t{1} << 28;
constexpr std::size_t alignment = 64;

struct KeptBlock {
    void* block;
    std::size_t capacity;
};

struct Pool {
    std::mutex lock;
    std::vector<KeptBlock> kept;  // oldest first
    // The capacity of every large block handed out, by address.
    std::vector<KeptBlock> lent;
};

Pool& pool() {
    static auto& instance = *new Pool;
    return instance;
}

std::size_t roundedUp(std::size_t bytes) {
    return (bytes + alignment - 1) / alignment * alignment;
}

}  // namespace

void* takePixelBlock(std::size_t bytes) {
    bytes = roundedUp(bytes == 0 ? 1 : bytes);
    if (bytes < smallestKept) {
        void* block = std::aligned_alloc(alignment, bytes);
        if (!block)
            throw std::bad_alloc();
        return block;
    }
    Pool& p = pool();
    {
        std::lock_guard<std::mutex> hold(p.lock);
        // A kept block that fits without wasting more than a quarter of it.
        for (auto it = p.kept.begin(); it != p.kept.end(); ++it) {
            if (it->capacity >= bytes && it->capacity - bytes <= it->capacity / 4) {
                const KeptBlock block = *it;
                p.kept.erase(it);
                p.lent.push_back(block);
                return block.block;
            }
        }
    }
    void* block = std::aligned_alloc(alignment, bytes);
    if (!block)
        throw std::bad_alloc();
    std::lock_guard<std::mutex> hold(p.lock);
    p.lent.push_back({block, bytes});
    return block;
}

void givePixelBlock(void* block, std::size_t bytes) {
    if (!block)
        return;
    if (roundedUp(bytes == 0 ? 1 : bytes) < smallestKept) {
        std::free(block);
        return;
    }
    Pool& p = pool();
    void* evicted = nullptr;
    {
        std::lock_guard<std::mutex> hold(p.lock);
        for (auto it = p.lent.begin(); it != p.lent.end(); ++it) {
            if (it->block == block) {
                if (it->capacity <= largestKept)
                    p.kept.push_back(*it);
                else
                    evicted = block;
                p.lent.erase(it);
                break;
            }
        }
        if (!evicted && p.kept.size() > blocksKept) {
            evicted = p.kept.front().block;
            p.kept.erase(p.kept.begin());
        }
    }
    std::free(evicted);
}

}  // namespace platform
