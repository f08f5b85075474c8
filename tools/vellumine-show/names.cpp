// Forgiving effect-name lookup: both sides are brought to one form (lower case,
// "center" as "centre", single spaces) and compared; unknown names are
// compared by edit distance for suggestions.
#include "names.h"

#include <algorithm>
#include <cctype>

#include "show/effectnames.h"

namespace {

// Effect names are matched in folded form, but the answers keep the list's own spelling. A lookup
// first seeks an equal folded name in the wanted list and stops there if it finds one; otherwise
// it tries the other lists and also gathers near names from the wanted one. The message builder
// then turns that result into a sentence, so it needs the same name and list that the lookup was
// given. Exact codes and placement names are plain table lookups that do no folding.
std::string foldedName(std::string_view name) {
    std::string folded;
    for (char c : name) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!folded.empty() && folded.back() != ' ')
                folded += ' ';
        } else {
            folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    // The loop never adds two spaces running, so one removal is enough.
    if (!folded.empty() && folded.back() == ' ')
        folded.pop_back();
    for (std::size_t at = folded.find("center"); at != std::string::npos; at = folded.find("center", at))
        folded.replace(at, 6, "centre");
    return folded;
}

// Levenshtein distance in a single row: before pass i, row[j] is the cost of turning the first i -
// 1 letters of a into the first j of b.
std::size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Saved before it is overwritten, because the next column needs the previous pass's
            // value as its diagonal.
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The view returned is the list's entry, not the folded text; empty means no match.
std::string_view foldedMatch(const std::string& folded, EffectList list) {
    for (std::string_view name : effectNames(list)) {
        if (foldedName(name) == folded)
            return name;
    }
    return {};
}

}  // namespace

std::span<const std::string_view> effectNames(EffectList list) {
    switch (list) {
        case EffectList::in:
            return inEffectNames;
        case EffectList::motion:
            return motionNames;
        case EffectList::out:
            break;
    }
    return outEffectNames;
}

const char* effectListNoun(EffectList list) {
    switch (list) {
        case EffectList::in:
            return "in-transition";
        case EffectList::motion:
            return "motion path";
        case EffectList::out:
            break;
    }
    return "out-transition";
}

int effectCode(std::string_view name, EffectList list) {
    const auto names = effectNames(list);
    const auto found = std::find(names.begin(), names.end(), name);
    // Codes start at 1, which leaves 0 free to mean not found.
    return found == names.end() ? 0 : static_cast<int>(found - names.begin()) + 1;
}

NameLookup lookUpEffectName(std::string_view written, EffectList list) {
    NameLookup lookup;
    const std::string folded = foldedName(written);
    lookup.canonical = foldedMatch(folded, list);
    if (!lookup.canonical.empty())
        return lookup;
    // The first other list holding the name wins, and suggestions are still gathered afterwards.
    for (EffectList other : effectLists) {
        if (other == list)
            continue;
        if (std::string_view name = foldedMatch(folded, other); !name.empty()) {
            lookup.otherList = other;
            lookup.otherCanonical = name;
            break;
        }
    }
    // Close enough to be a slip: a third of the name's letters, at least three
    // ("Zoom Out" for "Zoom In"); a name that begins the same way ("zoom" for
    // "Zoom In") is as close as can be. Only the closest are suggested.
    const std::size_t limit = std::max<std::size_t>(3, folded.size() / 3);
    std::vector<std::pair<std::size_t, std::string_view>> close;
    std::size_t best = limit;
    for (std::string_view name : effectNames(list)) {
        const std::string candidate = foldedName(name);
        // An empty string begins every name, so without the first test blank input would suggest
        // names at random.
        const bool begins = !folded.empty() && candidate.rfind(folded, 0) == 0;
        // Equal names have already returned, so 1 is the least distance possible here. "zoom out"
        // against "zoom in" costs 3, just within the limit.
        const std::size_t distance = begins ? 1 : editDistance(folded, candidate);
        if (distance <= limit) {
            close.emplace_back(distance, name);
            best = std::min(best, distance);
        }
    }
    // Ties keep list order, and at most three are taken.
    for (const auto& [distance, name] : close) {
        if (distance == best && lookup.suggestions.size() < 3)
            lookup.suggestions.push_back(name);
    }
    return lookup;
}

std::string unknownNameMessage(std::string_view written, EffectList list, const NameLookup& lookup) {
    const char* noun = effectListNoun(list);
    const bool vowel = noun[0] == 'i' || noun[0] == 'o';
    std::string message = "\"" + std::string(written) + "\" is not " + (vowel ? "an " : "a ") + noun;
    if (lookup.otherList) {
        message += " (\"" + std::string(lookup.otherCanonical) + "\" is " +
                   (*lookup.otherList == EffectList::motion ? "a " : "an ") +
                   effectListNoun(*lookup.otherList) + ")";
    }
    if (!lookup.suggestions.empty()) {
        message += "; did you mean ";
        for (std::size_t i = 0; i < lookup.suggestions.size(); ++i) {
            // Three suggestions read "A", "B" or "C".
            if (i > 0)
                message += i + 1 == lookup.suggestions.size() ? " or " : ", ";
            message += "\"" + std::string(lookup.suggestions[i]) + "\"";
        }
        message += "?";
    }
    return message;
}

// Codes outside 1 to 9 give null, so check before printing; 5 gives "centre".
const char* placementName(std::int32_t placement) {
    static const char* const names[] = {"top left",    "top centre",    "top right",
                                        "middle left", "centre",        "middle right",
                                        "bottom left", "bottom centre", "bottom right"};
    return placement >= 1 && placement <= 9 ? names[placement - 1] : nullptr;
}
