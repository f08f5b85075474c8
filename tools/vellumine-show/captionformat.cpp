// Captions from a format and a photo's facts.
#include "captionformat.h"

#include <cstdio>
#include <ctime>
#include <string_view>
#include <vector>

namespace {

// One piece of a format: literal text, or a field with its date format.
struct Piece {
    bool field = false;
    std::string text;        // the literal, or the field's name
    std::string dateFormat;  // after "date:"; empty for the default
    bool hasDateFormat = false;
    bool left = false;  // once expanded: a field the photo gave nothing for
};

// The format's pieces; false with problem set when it cannot be read.
bool parse(const std::string& format, std::vector<Piece>& pieces, std::string& problem) {
    std::string literal;
    // An empty literal makes no piece, so "{date}{place}" gives two pieces with nothing between
    // them.
    auto flush = [&] {
        if (!literal.empty())
            pieces.push_back({false, literal, {}, false, false});
        literal.clear();
    };
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        // Doubled braces are tested before single ones, or "{{" would open a field. "{{{date}}}"
        // gives a literal "{", the field date and a literal "}".
        if ((c == '{' || c == '}') && i + 1 < format.size() && format[i + 1] == c) {
            literal += c;
            ++i;
            continue;
        }
        if (c == '}') {
            problem = "a \"}\" stands without its \"{\" (\"}}\" is a brace itself)";
            return false;
        }
        if (c != '{') {
            literal += c;
            continue;
        }
        // The first "}" closes the field, so a date format cannot contain one, doubled or not.
        const std::size_t end = format.find('}', i);
        if (end == std::string::npos) {
            problem = "a \"{\" is not closed (\"{{\" is a brace itself)";
            return false;
        }
        const std::string inside = format.substr(i + 1, end - i - 1);
        Piece piece{true, inside, {}, false, false};
        if (inside.rfind("date:", 0) == 0) {
            piece.text = "date";
            piece.dateFormat = inside.substr(5);
            piece.hasDateFormat = true;
            if (piece.dateFormat.empty()) {
                problem = "{date:} needs a format after its colon, e.g. {date:%d %B %Y}";
                return false;
            }
        } else if (inside != "date" && inside != "place" && inside != "title") {
            problem =
                "{" + inside + "} is not a field: the fields are {date}, {date:FORMAT}, {place} and {title}";
            return false;
        }
        // The text gathered so far goes in first, which keeps the pieces in the format's order.
        flush();
        pieces.push_back(std::move(piece));
        i = end;
    }
    flush();
    // Each character joins a literal, belongs to a field or fails the format, so no pieces means
    // no characters.
    if (pieces.empty()) {
        problem = "it is empty";
        return false;
    }
    return true;
}

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
long daysFromCivil(int year, int month, int day) {
    // The year is counted from March, so that a leap day comes last in it; January and February
    // belong to the year before.
    year -= month <= 2;
    const long era = (year >= 0 ? year : year - 399) / 400;
    const long yearOfEra = year - era * 400;
    // Days since 1 March: 12 March gives 2 / 5 + 11 = 11, and 1 April gives 155 / 5 = 31.
    const long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 1970-01-01 falls in year 1969 here, era 4, day 135080 of the era: 4 * 146097 + 135080 -
    // 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

// The time EXIF gives ("2024:03:12 14:05:00", or with dashes), as it was on
// the camera's clock; false when it is not a time.
bool readTaken(const std::string& taken, std::tm& time) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char a = 0, b = 0;
    const int read = std::sscanf(taken.c_str(), "%4d%c%2d%c%2d %2d:%2d:%2d", &year, &a, &month, &b, &day,
                                 &hour, &minute, &second);
    // Five values make the date; a missing time of day stays at midnight. Both marks in the date
    // must be the same, and second 60 is let through for a leap second.
    if (read < 5 || a != b || (a != ':' && a != '-') || year < 1800 || year > 9999 || month < 1 ||
        month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 60)
        return false;
    time = {};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    const long days = daysFromCivil(year, month, day);
    // The remainder is negative before 1970 and adding 11 lifts it above zero: day 0 gives 4
    // (Thursday), day -1 gives 10 % 7 = 3 (Wednesday). strftime reads the weekday and the day of
    // the year from these fields, so %A and %j need them set.
    time.tm_wday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    time.tm_yday = static_cast<int>(days - daysFromCivil(year, 1, 1));
    return true;
}

// A time that cannot be read gives empty text, which expandCaption treats as a fact the photo
// lacks.
std::string dateText(const std::string& taken, const Piece& piece) {
    std::tm time{};
    if (!readTaken(taken, time))
        return {};
    char text[512];
    if (!piece.hasDateFormat) {
        // "12 March 2024": the day without a leading zero.
        const std::size_t length = std::strftime(text, sizeof text, " %B %Y", &time);
        return std::to_string(time.tm_mday) + std::string(text, length);
    }
    // strftime returns 0 when the result does not fit the buffer, whose content is then
    // unspecified; building the string from the length makes it empty in that case.
    const std::size_t length = std::strftime(text, sizeof text, piece.dateFormat.c_str(), &time);
    return std::string(text, length);
}

// True when the whole text is made of separators: ", " and " - " are, " in " is not. Empty text is
// not, so a literal that expandCaption has already cleared does not count again.
bool isSeparator(std::string_view text) {
    if (text.empty())
        return false;
    for (std::size_t i = 0; i < text.size();) {
        // A middle dot and dashes in UTF-8, then the plain ones.
        bool found = false;
        for (std::string_view wide : {"\u00B7", "\u2013", "\u2014", "\u2022"}) {
            if (text.substr(i, wide.size()) == wide) {
                i += wide.size();
                found = true;
                break;
            }
        }
        if (found)
            continue;
        if (std::string_view(" ,;:-|/").find(text[i]) == std::string_view::npos)
            return false;
        ++i;
    }
    return true;
}

// Takes one mark at a time off the front, then off the end, until none is left there: " - Rome, "
// becomes "Rome".
void trimSeparators(std::string& text) {
    auto trimmedEnd = [&](bool front) {
        for (std::string_view wide :
             {"\u00B7", "\u2013", "\u2014", "\u2022", " ", ",", ";", ":", "-", "|", "/"}) {
            // For a text shorter than the mark, the unsigned subtraction below would wrap round.
            if (text.size() < wide.size())
                continue;
            const std::size_t at = front ? 0 : text.size() - wide.size();
            if (std::string_view(text).substr(at, wide.size()) == wide) {
                text.erase(at, wide.size());
                return true;
            }
        }
        return false;
    };
    while (trimmedEnd(true)) {
    }
    while (trimmedEnd(false)) {
    }
}

}  // namespace

// Runs the same parse as expandCaption, so the two agree on which formats can be used.
std::string captionFormatProblem(const std::string& format) {
    std::vector<Piece> pieces;
    std::string problem;
    return parse(format, pieces, problem) ? std::string() : problem;
}

std::string expandCaption(const std::string& format, const CaptionFacts& facts) {
    std::vector<Piece> pieces;
    std::string problem;
    if (!parse(format, pieces, problem))
        return {};
    bool anyEmpty = false;
    for (Piece& piece : pieces) {
        if (!piece.field)
            continue;
        // The piece's text turns from the field's name into its value. parse lets three names
        // through, so what is neither date nor place is title.
        piece.text = piece.text == "date"    ? dateText(facts.taken, piece)
                     : piece.text == "place" ? facts.place
                                             : facts.title;
        piece.left = piece.text.empty();
        anyEmpty = anyEmpty || piece.left;
    }
    // An empty field takes the separator before it (or, first, the one after it) along.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!pieces[i].left)
            continue;
        auto isLiteralSeparator = [&](std::size_t at) {
            return at < pieces.size() && !pieces[at].field && isSeparator(pieces[at].text);
        };
        // Looks at the texts as they stand now, cleared ones included. With date and place
        // missing, "{date}, {place}, {title}" loses the first comma to the date and the second to
        // the place, and the title stands alone.
        bool textBefore = false;
        for (std::size_t j = 0; j < i; ++j)
            textBefore = textBefore || !pieces[j].text.empty();
        if (i > 0 && textBefore && isLiteralSeparator(i - 1))
            pieces[i - 1].text.clear();
        else if (isLiteralSeparator(i + 1))
            pieces[i + 1].text.clear();
    }
    std::string text;
    for (const Piece& piece : pieces)
        text += piece.text;
    // With every field filled the caption stays as the format has it, double spaces and outer
    // separators included.
    if (!anyEmpty)
        return text;
    // The forms with a space come first, so that "Rome ()" becomes "Rome" without a space at its
    // end.
    for (std::string_view empty : {" ()", " []", "()", "[]"}) {
        for (std::size_t at; (at = text.find(empty)) != std::string::npos;)
            text.erase(at, empty.size());
    }
    for (std::size_t at; (at = text.find("  ")) != std::string::npos;)
        text.erase(at, 1);
    trimSeparators(text);
    return text;
}

CaptionFacts pairFacts(const CaptionFacts& left, const CaptionFacts& right) {
    auto both = [](const std::string& a, const std::string& b) {
        if (a == b || b.empty())
            return a;
        return a.empty() ? b : a + " \u00B7 " + b;
    };
    return {left.taken.empty() ? right.taken : left.taken, both(left.place, right.place),
            both(left.title, right.title)};
}
