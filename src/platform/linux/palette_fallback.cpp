// Minimal palette objects and global memory blocks for the picture decoder,
// standing in until the Linux GDI has its own; delete this file when it does.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/winapi.h"

struct HPALETTE__ {
    std::vector<PALETTEENTRY> entries;
};

HPALETTE WINAPI CreatePalette(const LOGPALETTE* palette) {
    if (!palette || palette->palVersion != 0x300)
        return nullptr;
    auto* made = new HPALETTE__;
    const PALETTEENTRY* entries = palette->palPalEntry;
    made->entries.assign(entries, entries + palette->palNumEntries);
    return made;
}

UINT WINAPI GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
    if (!palette)
        return 0;
    const UINT size = static_cast<UINT>(palette->entries.size());
    if (!entries)
        return size;
    if (start >= size)
        return 0;
    if (count > size - start)
        count = size - start;
    std::memcpy(entries, palette->entries.data() + start, count * sizeof(PALETTEENTRY));
    return count;
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
    delete static_cast<HPALETTE__*>(object);
    return TRUE;
}

HGLOBAL WINAPI GlobalAlloc(UINT flags, std::size_t bytes) {
    return (flags & GMEM_ZEROINIT) ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
}
LPVOID WINAPI GlobalLock(HGLOBAL memory) {
    return memory;
}
BOOL WINAPI GlobalUnlock(HGLOBAL) {
    return FALSE;
}
HGLOBAL WINAPI GlobalFree(HGLOBAL memory) {
    std::free(memory);
    return nullptr;
}
