// The program's resources: the string table and the dialog templates that the
// build compiled from the resource script (resourcecompiler.cpp), so the Linux
// build has no resource file to install and nothing to parse at run time.
#include "platform/linux/kernel/resources.h"

#include "platform/linux/kernel/resourcetables.h"

const char* resourceString(UINT id) {
    for (int i = 0; i < resourceStringCount; ++i)
        if (resourceStrings[i].id == id)
            return resourceStrings[i].text;
    return nullptr;
}

const DialogTemplate* resourceDialog(int id) {
    for (int i = 0; i < resourceDialogCount; ++i)
        if (resourceDialogs[i].id == id)
            return &resourceDialogs[i];
    return nullptr;
}
