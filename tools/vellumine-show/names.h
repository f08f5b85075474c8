// The names a show maker writes: effect names looked up forgivingly (any case,
// "Center" for "Centre", spaces as they come) with suggestions for a name that
// is not known, and the placement codes with their meaning.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One of the three effect name lists of a slide.
enum class EffectList { in, motion, out };

inline constexpr EffectList effectLists[] = {EffectList::in, EffectList::motion, EffectList::out};

// The list's names in code order (the name at index i has code i + 1).
std::span<const std::string_view> effectNames(EffectList list);
// "in-transition", "motion path" or "out-transition".
const char* effectListNoun(EffectList list);

// The code of a name written exactly as in the list, as the player matches
// it; 0 when the list does not hold it.
int effectCode(std::string_view name, EffectList list);

struct NameLookup {
    // The list's own spelling of the name, empty when it is not known.
    std::string_view canonical;
    // For an unknown name: the list's names closest to it, best first.
    std::vector<std::string_view> suggestions;
    // For an unknown name that another list holds: that list and its spelling.
    std::optional<EffectList> otherList;
    std::string_view otherCanonical;
};
NameLookup lookUpEffectName(std::string_view written, EffectList list);

// The sentence for a name that lookUpEffectName did not find, e.g.
// "\"Spiral In\" is not an in-transition; did you mean \"Pixel In\"?".
std::string unknownNameMessage(std::string_view written, EffectList list, const NameLookup& lookup);

// "top left" ... "bottom right" for the placement codes 1 to 9, null otherwise.
const char* placementName(std::int32_t placement);
