// Where the GDI's frame buffers get their memory: large blocks given back are
// kept for the next buffer of about their size, already touched, so that a
// slide's picture and surface, made again and again at the same sizes, cost
// neither the system's zero-filling nor a page fault per page. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace platform {

// A block of at least bytes, aligned for any pixel type; throws
// std::bad_alloc when there is no memory.
void* takePixelBlock(std::size_t bytes);
// Gives back a block from takePixelBlock with the size asked for.
void givePixelBlock(void* block, std::size_t bytes);

// The allocator of frame buffers: memory from the pool, and elements left
// uninitialised by resize (Surface says when a buffer must be black).
template <class T>
struct PixelAllocator {
    using value_type = T;
    PixelAllocator() = default;
    template <class U>
    PixelAllocator(const PixelAllocator<U>&) noexcept {}
    T* allocate(std::size_t count) { return static_cast<T*>(takePixelBlock(count * sizeof(T))); }
    void deallocate(T* block, std::size_t count) noexcept { givePixelBlock(block, count * sizeof(T)); }
    template <class U>
    void construct(U* place) noexcept {
        ::new (static_cast<void*>(place)) U;
    }
    template <class U, class... Arguments>
    void construct(U* place, Arguments&&... arguments) {
        ::new (static_cast<void*>(place)) U(std::forward<Arguments>(arguments)...);
    }
    template <class U>
    bool operator==(const PixelAllocator<U>&) const noexcept {
        return true;
    }
};

using PixelVector = std::vector<std::uint32_t, PixelAllocator<std::uint32_t>>;

}  // namespace platform
