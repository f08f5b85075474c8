// The leak check of the GDI's objects and timers.
#include "leaks.h"

// Compares two sets of counts through a table that pairs a printed name with a pointer to the
// member it stands for. One loop serves the whole table and reports in its order, so a new counter
// is checked only once it has a row here.
std::string gdiCountChanges(const GdiObjectCounts& before, const GdiObjectCounts& after) {
    struct Count {
        const char* name;
        int GdiObjectCounts::*field;
    };
    static const Count counts[] = {
        {"dcs", &GdiObjectCounts::dcs},         {"bitmaps", &GdiObjectCounts::bitmaps},
        {"brushes", &GdiObjectCounts::brushes}, {"regions", &GdiObjectCounts::regions},
        {"palettes", &GdiObjectCounts::palettes}, {"timers", &GdiObjectCounts::timers},
    };
    std::string changes;
    for (const Count& count : counts) {
        // A drop is reported like a rise: "dcs 2, now 1".
        if (before.*count.field == after.*count.field)
            continue;
        if (!changes.empty())
            changes += ", ";
        changes += std::string(count.name) + " " + std::to_string(before.*count.field) + ", now " +
                   std::to_string(after.*count.field);
    }
    return changes;
}

std::string gdiCountChangesSince(const GdiObjectCounts& before) {
    return gdiCountChanges(before, gdiObjectCounts());
}
