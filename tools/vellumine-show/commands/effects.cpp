// vellumine-show effects: the names a manifest may give a slide's effects and
// the placement codes, with what each means.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "names.h"
#include "show/effectnames.h"

namespace {

// The out list leaves the switch and takes the last return, which also gives the function a result
// on every path.
const char* listMeaning(EffectList list) {
    switch (list) {
        case EffectList::in:
            return "In-transitions (\"in\", over \"inSeconds\"): how the slide appears.";
        case EffectList::motion:
            return "Motion paths (\"motion\", over \"holdSeconds\"): how the slide moves while it is held;\n"
                   "a path moves the slide only where the screen has room beside it (see info --screen).";
        case EffectList::out:
            break;
    }
    return "Out-transitions (\"out\", over \"outSeconds\"): how the slide leaves.";
}

// Prints each list in full, then the notes on its smooth-only effects, so that the numbered lines
// stay together. The numbers come from the position in effectNames, counted from 1: the first name
// has code 1. An argument of any kind ends the command with 2 before anything is listed.
int runEffects(const std::vector<std::string>& arguments) {
    if (!arguments.empty()) {
        std::fprintf(stderr, "vellumine-show effects: unexpected argument \"%s\"\n", arguments[0].c_str());
        return 2;
    }
    for (EffectList list : effectLists) {
        std::printf("%s\n", listMeaning(list));
        const auto names = effectNames(list);
        // The names are string views, which need not end in a zero, so their length is passed
        // along with the pointer.
        for (std::size_t i = 0; i < names.size(); ++i)
            std::printf("  %2zu  %.*s\n", i + 1, static_cast<int>(names[i].size()), names[i].data());
        for (std::string_view name : names) {
            if (drawnOnlyWhenSmooth(name))
                std::printf("  %.*s is drawn in smooth playback only; classic plays it as None.\n",
                            static_cast<int>(name.size()), name.data());
        }
        std::printf("\n");
    }
    std::printf("Placements (\"placement\"): where the slide starts on the screen.\n");
    for (int code = 1; code <= 9; ++code)
        std::printf("  %2d  %s%s\n", code, placementName(code), code == 5 ? " (the default)" : "");
    std::printf(
        "\nNames are matched without regard to case, and \"Center\" is taken for \"Centre\";\n"
        "the show file keeps the names as listed here.\n");
    return 0;
}

const char* const help =
    "Lists the in-transitions, motion paths and out-transitions a slide may have,\n"
    "with their codes, and the placements 1 to 9 with where each puts the slide.\n";

// The usage text is empty because the command takes no arguments.
const CommandRegistration registration{"effects", "", help, runEffects};

}  // namespace
