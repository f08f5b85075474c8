// The tables the resource compiler writes at build time (resourcecompiler.cpp),
// which resources.cpp looks things up in.
#pragma once

#include "platform/linux/kernel/resources.h"

struct ResourceStringEntry {
    UINT id;
    const char* text;
};

extern const ResourceStringEntry resourceStrings[];
extern const int resourceStringCount;
extern const DialogTemplate resourceDialogs[];
extern const int resourceDialogCount;
