// The resource compiler of the Linux build: reads the program's resource
// script and the identifiers it includes (src/resources) and writes them as
// C++ tables (the string table and the dialog templates) that the kernel
// links in, as the Windows build's resource compiler does for Windows. A fault
// in the script stops the build, naming the script.
// Usage: resourcecompiler RESOURCE.H SCRIPT.RC OUTPUT.CPP
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include "platform/linux/kernel/resources.h"

namespace {

// Turns the identifier header and the resource script into one generated C++ source. Tokens cuts a
// source into tokens on demand, and Parser works one token ahead of what it has consumed. main
// runs one Parser for each input over a shared identifier map, the header first, because the
// script's names are looked up as they are met. The script pass fills a Resources, which tables
// prints as initializers once parsing has succeeded. Faults travel as exceptions to main, which
// prints them with the input's path and ends with a failure status.
struct Token {
    enum Kind { word, number, text, symbol, end } kind;
    std::string value;
};

// Cuts the source into tokens from left to right, with no way back. It keeps a reference to the
// source, not a copy, so the string must outlive it.
class Tokens {
  public:
    explicit Tokens(const std::string& source) : source_(source) {}

    // Once the source is used up, each further call returns the end token again, so a caller may
    // keep asking. The casts to unsigned char matter because the character tests are undefined for
    // negative char values.
    Token next() {
        skipSpaceAndComments();
        if (at_ >= source_.size())
            return {Token::end, ""};
        char c = source_[at_];
        if (c == '"')
            return {Token::text, readText()};
        // A minus sign belongs to the number only when a digit follows directly, so -1 is one
        // token while a lone minus is a symbol.
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '-' && at_ + 1 < source_.size() &&
             std::isdigit(static_cast<unsigned char>(source_[at_ + 1])))) {
            std::size_t start = at_++;
            // Letters are taken too, so that 0x10 or 16L stays one token; strtol later stops at a
            // suffix it does not know.
            while (at_ < source_.size() && std::isalnum(static_cast<unsigned char>(source_[at_])))
                ++at_;
            return {Token::number, source_.substr(start, at_ - start)};
        }
        // The # is accepted as a first character, which makes #define and #include single words
        // that the parser can compare whole.
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '#') {
            std::size_t start = at_++;
            while (at_ < source_.size() &&
                   (std::isalnum(static_cast<unsigned char>(source_[at_])) || source_[at_] == '_'))
                ++at_;
            return {Token::word, source_.substr(start, at_ - start)};
        }
        // What is left becomes a symbol of one character, such as a comma or the bar that joins
        // styles.
        ++at_;
        return {Token::symbol, std::string(1, c)};
    }

    // The rest of the current line, for preprocessor lines.
    std::string restOfLine() {
        std::size_t start = at_;
        while (at_ < source_.size() && source_[at_] != '\n')
            ++at_;
        return source_.substr(start, at_ - start);
    }

  private:
    void skipSpaceAndComments() {
        while (at_ < source_.size()) {
            if (std::isspace(static_cast<unsigned char>(source_[at_]))) {
                ++at_;
            } else if (source_.compare(at_, 2, "//") == 0) {
                while (at_ < source_.size() && source_[at_] != '\n')
                    ++at_;
            } else if (source_.compare(at_, 2, "/*") == 0) {
                // The search starts behind the opening mark, so that its star cannot also serve as
                // the closing one. An unclosed comment swallows the rest of the source.
                std::size_t close = source_.find("*/", at_ + 2);
                at_ = close == std::string::npos ? source_.size() : close + 2;
            } else {
                break;
            }
        }
    }

    // A quoted text: "" stands for one quote, and C escapes are understood.
    std::string readText() {
        std::string value;
        ++at_;
        while (at_ < source_.size()) {
            char c = source_[at_++];
            if (c == '"') {
                // A quote directly followed by another is content; otherwise it ends the text. So
                // "a""b" yields a"b.
                if (at_ < source_.size() && source_[at_] == '"') {
                    value += '"';
                    ++at_;
                    continue;
                }
                break;
            }
            if (c == '\\' && at_ < source_.size()) {
                char escaped = source_[at_++];
                // Besides n and t, an escaped character stands for itself: two backslashes give
                // one, and an escaped quote does not end the text.
                value += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
                continue;
            }
            value += c;
        }
        return value;
    }

    const std::string& source_;
    std::size_t at_ = 0;
};

// What the script pass collects. The maps are ordered by id, so the generated tables come out
// sorted whatever the order of the script.
struct Resources {
    std::map<UINT, std::string> strings;
    std::map<int, DialogTemplate> dialogs;
};

// The names a script may use without a #define of their own. They have to be built in because
// readScript skips #include lines; a style name missing both here and in the header stops the
// build as an unknown identifier.
std::map<std::string, long> knownIdentifiers() {
    return {
        {"IDOK", 1},
        {"IDCANCEL", 2},
        {"WS_POPUP", static_cast<long>(WS_POPUP)},
        {"WS_CHILD", WS_CHILD},
        {"WS_VISIBLE", WS_VISIBLE},
        {"WS_CAPTION", WS_CAPTION},
        {"WS_BORDER", WS_BORDER},
        {"WS_SYSMENU", WS_SYSMENU},
        {"WS_GROUP", WS_GROUP},
        {"WS_TABSTOP", WS_TABSTOP},
        {"DS_MODALFRAME", DS_MODALFRAME},
        {"ES_LEFT", ES_LEFT},
        {"ES_MULTILINE", ES_MULTILINE},
        {"ES_AUTOHSCROLL", ES_AUTOHSCROLL},
        {"ES_READONLY", ES_READONLY},
        {"SS_LEFT", SS_LEFT},
        {"SS_BLACKFRAME", SS_BLACKFRAME},
        {"BS_PUSHBUTTON", BS_PUSHBUTTON},
        {"BS_DEFPUSHBUTTON", BS_DEFPUSHBUTTON},
        {"CBS_DROPDOWNLIST", CBS_DROPDOWNLIST},
        {"WS_VSCROLL", WS_VSCROLL},
    };
}

// A recursive descent parser holding one token of lookahead in current_. Each reading method
// starts with current_ on the first token of its construct and leaves it on the first token after
// it.
class Parser {
  public:
    Parser(const std::string& source, std::map<std::string, long>& identifiers)
        : tokens_(source), identifiers_(identifiers) {
        // Loads the first token, which both read methods expect to find in current_.
        advance();
    }

    // Collects the #define lines and steps over other tokens, so include guards and other
    // directives do no harm. A name defined twice, or one already built in, takes the later value.
    void readDefines() {
        while (current_.kind != Token::end) {
            if (current_.value == "#define") {
                advance();
                std::string name = current_.value;
                // The rest of the line is taken before the next advance. A #define without a value
                // would otherwise reach into the following line.
                std::string value = tokens_.restOfLine();
                identifiers_[name] = evaluateDefine(value);
            }
            advance();
        }
    }

    void readScript(Resources& resources) {
        while (current_.kind != Token::end) {
            if (current_.value == "#include") {
                // Drops the file name unread; the tokenizer stands directly behind #include here,
                // so the cut is exact.
                tokens_.restOfLine();
                advance();
            } else if (current_.value == "STRINGTABLE") {
                readStringTable(resources);
            } else {
                // Anything else must be a dialog, written as its id, the word DIALOG and then its
                // rectangle.
                long id = value();
                if (current_.value != "DIALOG")
                    throw std::runtime_error("unsupported resource " + current_.value);
                advance();
                readDialog(static_cast<int>(id), resources);
            }
        }
    }

  private:
    // Afterwards the tokenizer stands directly behind current_, which is what makes restOfLine
    // start at the right place.
    void advance() { current_ = tokens_.next(); }

    // Compares the spelling and not the kind, so it serves for the comma as well as for BEGIN.
    void expect(const char* symbol) {
        if (current_.value != symbol)
            throw std::runtime_error(std::string("expected ") + symbol);
        advance();
    }

    // Drops spaces and parentheses and stops at a slash, so that "(-1) // none" becomes "-1" and
    // gives -1. An empty value, as in an include guard, gives 0.
    long evaluateDefine(const std::string& text) {
        std::string digits;
        for (char c : text) {
            if (c == '/')
                break;
            if (!std::isspace(static_cast<unsigned char>(c)) && c != '(' && c != ')')
                digits += c;
        }
        return std::strtol(digits.c_str(), nullptr, 0);
    }

    // A number, an identifier, or several of them joined by '|'.
    long value() {
        long result = 0;
        while (true) {
            long term;
            if (current_.kind == Token::number) {
                // Base 0 lets the prefix decide: 0x10 is 16, 010 is 8 and 10 is 10.
                term = std::strtol(current_.value.c_str(), nullptr, 0);
            } else if (current_.kind == Token::word) {
                auto found = identifiers_.find(current_.value);
                if (found == identifiers_.end())
                    throw std::runtime_error("unknown identifier " + current_.value);
                term = found->second;
            } else {
                throw std::runtime_error("expected a value");
            }
            // Terms are joined bit by bit: WS_CAPTION | WS_SYSMENU is 0x00C00000 | 0x00080000,
            // giving 0x00C80000. A single term comes back unchanged, so the same method reads ids
            // and coordinates.
            result |= term;
            advance();
            if (current_.value != "|")
                return result;
            advance();
        }
    }

    std::string text() {
        if (current_.kind != Token::text)
            throw std::runtime_error("expected a text");
        std::string result = current_.value;
        advance();
        return result;
    }

    void readStringTable(Resources& resources) {
        advance();
        expect("BEGIN");
        // A missing END cannot loop forever: at the end of the source value() finds neither number
        // nor word and throws.
        while (current_.value != "END") {
            auto id = static_cast<UINT>(value());
            // The comma between id and text may be left out.
            if (current_.value == ",")
                advance();
            // An id that appears twice keeps the later text.
            resources.strings[id] = text();
        }
        advance();
    }

    void readDialog(int id, Resources& resources) {
        DialogTemplate dialog{};
        dialog.id = id;
        dialog.x = static_cast<int>(value());
        expect(",");
        dialog.y = static_cast<int>(value());
        expect(",");
        dialog.width = static_cast<int>(value());
        expect(",");
        dialog.height = static_cast<int>(value());
        // The statements before BEGIN may come in any order, and those left out keep the zero or
        // empty value from the initializer. At the end of the source the empty keyword is
        // unsupported, which ends the loop by throwing.
        while (current_.value != "BEGIN") {
            std::string keyword = current_.value;
            advance();
            if (keyword == "STYLE") {
                dialog.style = static_cast<DWORD>(value());
            } else if (keyword == "CAPTION") {
                dialog.caption = text();
            } else if (keyword == "FONT") {
                dialog.fontPoints = static_cast<int>(value());
                expect(",");
                dialog.fontName = text();
            } else {
                throw std::runtime_error("unsupported dialog statement " + keyword);
            }
        }
        advance();
        // Controls are appended in script order, which has to be kept because it is the tab order.
        while (current_.value != "END")
            dialog.controls.push_back(readControl());
        advance();
        resources.dialogs[id] = dialog;
    }

    void readRectangle(DialogControl& control) {
        control.x = static_cast<int>(value());
        expect(",");
        control.y = static_cast<int>(value());
        expect(",");
        control.width = static_cast<int>(value());
        expect(",");
        control.height = static_cast<int>(value());
    }

    // The extra style of a control statement is added to the statement's own.
    DWORD optionalStyle() {
        if (current_.value != ",")
            return 0;
        advance();
        return static_cast<DWORD>(value());
    }

    // Reads one control statement. The keyword decides both the order of the operands and the
    // class and base style; child and visible are added to every control, so the script need not
    // name them.
    DialogControl readControl() {
        std::string keyword = current_.value;
        advance();
        DialogControl control{};
        const DWORD child = WS_CHILD | WS_VISIBLE;
        if (keyword == "LTEXT" || keyword == "PUSHBUTTON" || keyword == "DEFPUSHBUTTON") {
            control.text = text();
            expect(",");
            control.id = static_cast<int>(value());
            expect(",");
            readRectangle(control);
            if (keyword == "LTEXT") {
                control.className = "STATIC";
                control.style = child | SS_LEFT | WS_GROUP;
            } else {
                control.className = "BUTTON";
                control.style =
                    child | WS_TABSTOP | (keyword == "DEFPUSHBUTTON" ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
            }
            // Extra bits can only be added: the style is joined by or, so a default such as
            // WS_TABSTOP cannot be switched off from the script.
            control.style |= optionalStyle();
        } else if (keyword == "COMBOBOX") {
            control.className = "COMBOBOX";
            control.id = static_cast<int>(value());
            expect(",");
            readRectangle(control);
            control.style = child | optionalStyle();
        } else if (keyword == "EDITTEXT") {
            control.className = "EDIT";
            control.id = static_cast<int>(value());
            expect(",");
            readRectangle(control);
            // An edit field with ES_READONLY as its extra style becomes 0x40000000 | 0x10000000 |
            // 0x00800000 | 0x00010000 | 0x0800, which is 0x50810800.
            control.style = child | ES_LEFT | WS_BORDER | WS_TABSTOP | optionalStyle();
        } else if (keyword == "CONTROL") {
            control.text = text();
            expect(",");
            control.id = static_cast<int>(value());
            expect(",");
            control.className = text();
            // Class names are brought to upper case, so that "Button" in the script matches the
            // "BUTTON" that the short forms store.
            for (char& c : control.className)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            expect(",");
            control.style = child | static_cast<DWORD>(value());
            expect(",");
            readRectangle(control);
        } else {
            throw std::runtime_error("unsupported control " + keyword);
        }
        return control;
    }

    Tokens tokens_;
    Token current_{Token::end, ""};
    // Shared with the caller, so what readDefines stores is there for the parser of the next
    // input.
    std::map<std::string, long>& identifiers_;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read it");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A C++ string literal of text.
std::string literal(const std::string& text) {
    std::string out = "\"";
    // Going through unsigned char keeps bytes from 0x80 up positive for the range test and the
    // octal print.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            // Always three octal digits, the most that such an escape can take, so a digit that
            // follows in the text is not drawn into it. Byte 0xE9 becomes \351.
            std::snprintf(escaped, sizeof escaped, "\\%03o", c);
            out += escaped;
        }
    }
    return out + "\"";
}

// Prints the initializers by position, so the order of the values must follow the field order of
// ResourceStringEntry, DialogTemplate and DialogControl; a field added or moved there needs the
// same change here. The header included by the output declares the tables extern, without which
// these const definitions would be private to the generated file.
std::string tables(const Resources& resources) {
    std::ostringstream out;
    out << "// Generated from the resource script by resourcecompiler; not to be edited.\n"
           "#include \"platform/linux/kernel/resourcetables.h\"\n\n"
           "const ResourceStringEntry resourceStrings[] = {\n";
    for (const auto& [id, text] : resources.strings)
        out << "    {" << id << "u, " << literal(text) << "},\n";
    out << "};\nconst int resourceStringCount = " << resources.strings.size() << ";\n\n"
        << "const DialogTemplate resourceDialogs[] = {\n";
    for (const auto& [id, dialog] : resources.dialogs) {
        out << "    {" << dialog.id << ", " << dialog.x << ", " << dialog.y << ", " << dialog.width << ", "
            << dialog.height << ", " << dialog.style << "u, " << literal(dialog.caption) << ", "
            << literal(dialog.fontName) << ", " << dialog.fontPoints << ",\n     {\n";
        for (const DialogControl& control : dialog.controls)
            out << "         {" << control.id << ", " << literal(control.className) << ", "
                << literal(control.text) << ", " << control.x << ", " << control.y << ", " << control.width
                << ", " << control.height << ", " << control.style << "u},\n";
        out << "     }},\n";
    }
    out << "};\nconst int resourceDialogCount = " << resources.dialogs.size() << ";\n";
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: resourcecompiler RESOURCE.H SCRIPT.RC OUTPUT.CPP\n");
        return 2;
    }
    Resources resources;
    auto identifiers = knownIdentifiers();
    // The order matters: argument 1 fills the identifiers that argument 2 refers to.
    for (int input : {1, 2}) {
        try {
            // Held in a named variable because the parser's tokenizer refers to it for as long as
            // it reads.
            const std::string text = readFile(argv[input]);
            Parser parser(text, identifiers);
            if (input == 1)
                parser.readDefines();
            else
                parser.readScript(resources);
        } catch (const std::exception& fault) {
            std::fprintf(stderr, "%s: %s\n", argv[input], fault.what());
            return 1;
        }
    }
    // Written whole or not at all, so that a failed run leaves no table behind.
    const std::string output = argv[3];
    // Beside the output, so that the rename stays within one directory and an earlier output
    // remains untouched until then.
    const std::string partial = output + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << tables(resources);
        // One check covers opening, writing and flushing, since a stream that has failed stays
        // failed. The enclosing block closes the file before it is renamed.
        if (!out.flush()) {
            std::remove(partial.c_str());
            std::fprintf(stderr, "%s: cannot write it\n", output.c_str());
            return 1;
        }
    }
    if (std::rename(partial.c_str(), output.c_str()) != 0) {
        std::remove(partial.c_str());
        std::fprintf(stderr, "%s: cannot write it\n", output.c_str());
        return 1;
    }
    return 0;
}
