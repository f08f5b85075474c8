// A folder's captions: the format a show maker gives (--caption) and the text
// it makes of what each photo says of itself. The format is text with fields
// in braces: {date} (as "12 March 2024"), {date:FORMAT} (FORMAT in strftime's
// % fields, e.g. {date:%d %B %Y}), {place} and {title}; "{{" and "}}" are
// braces themselves.
#pragma once

#include <string>

struct CaptionFacts {
    std::string taken;  // "2024:03:12 14:05:00", as EXIF gives it; empty when not known
    std::string place;
    std::string title;
};

// Empty when the format can be used, else what is wrong with it.
std::string captionFormatProblem(const std::string& format);

// The caption of a photo. A field the photo lacks is left out with the
// separator (", ", " - ", ...) that joins it to the rest, and an empty pair
// of brackets goes with it, so that no caption starts or ends with a comma.
std::string expandCaption(const std::string& format, const CaptionFacts& facts);

// What the caption of two photos side by side tells: the date of the left
// (the earlier), and each other field once when both say the same or one
// says nothing, else both, left first, joined by a middle dot.
CaptionFacts pairFacts(const CaptionFacts& left, const CaptionFacts& right);
