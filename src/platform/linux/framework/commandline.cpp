// Reading the screen saver's command line: the mode and where to draw, the
// help and version requests, and what is wrong with a line that is neither.
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "platform/linux/framework/framework.h"

namespace platform {

namespace {

// X window ids are 32-bit values; anything larger is no window.
bool parseWindowId(const std::string& text, unsigned long& id, int base) {
    // strtoull would skip leading blanks and take a sign, so "-1" or " 5" must be refused by the
    // first character. A letter that is no digit in base 10 passes here but stops strtoull at once
    // and fails the check on end.
    if (text.empty() || !std::isxdigit(static_cast<unsigned char>(text[0])))
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, base);
    // The whole text must be the number: "12ab" leaves end at 'a' and is refused. So are 0 and
    // 4294967296, one more than 32 bits hold. id is written only on success, so a caller's value
    // survives a refusal.
    if (errno == ERANGE || !end || *end != '\0' || value == 0 || value > UINT32_MAX)
        return false;
    id = static_cast<unsigned long>(value);
    return true;
}

bool parseHostWindowId(const std::string& text, unsigned long& id) {
    // Only the 0x prefix selects base 16: "0x1a" becomes 26, while a plain "1a" is read as decimal
    // and refused. A bare "0x" is too short to count as hex and fails as decimal at its 'x'.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    return parseWindowId(hex ? text.substr(2) : text, id, hex ? 16 : 10);
}

// Starts from a fresh command, so whatever the line had set before the error is dropped and the
// caller gets just the mode and the message.
FrameworkCommand usageError(std::string problem) {
    FrameworkCommand command;
    command.mode = FrameworkMode::usageError;
    command.problem = std::move(problem);
    return command;
}

// The host options in either spelling: xscreensaver's hacks take one dash.
bool isOption(const std::string& argument, const char* name) {
    return argument == std::string("-") + name || argument == std::string("--") + name;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Whether the argument names a show rather than a mode or a window id. A
// mode's letters never hold '.' or a '/' past the switch characters, and a
// bare word is a show only when it names something here ("/srv" must stay
// the mode s, whatever the disk holds).
bool namesShow(const std::string& argument) {
    // A number is never a show, even when a folder of that name exists, because the id of "/p
    // 1234" arrives as an argument of its own.
    if (argument.empty() || argument.find_first_not_of("0123456789") == std::string::npos)
        return false;
    // The first character past the switch characters separates paths from modes: in "/home/me" it
    // is at 1 and a second '/' follows at 5, so this is a show; in "/s" nothing follows, so it
    // stays a mode.
    const std::size_t rest = argument.find_first_not_of("-/ \t");
    if (rest == std::string::npos)
        return false;
    if (argument.find('.') != std::string::npos || argument.find('/', rest) != std::string::npos)
        return true;
    // With an error code exists does not throw, and a path that cannot be looked up counts as no
    // show. Only a word without leading switch characters gets this far with a chance, and it is
    // looked up from the current folder.
    std::error_code missing;
    return rest == 0 && std::filesystem::exists(argument, missing);
}

}  // namespace

// Works in two passes. The loop takes out options and the show's name and joins what is left into
// line; after it, the first character of line that is not a blank, '-' or '/' picks the mode. The
// modes have to wait for the second pass because a host option may come after the mode it
// conflicts with.
FrameworkCommand parseFrameworkCommand(const std::vector<std::string>& arguments) {
    FrameworkCommand command;
    bool hostTarget = false;
    std::string targetOption;  // the first host option, as given, for a conflict's message
    // Each host option names one place to play; a second that names another
    // would silently win, so the line is refused instead.
    auto takeTarget = [&](FrameworkTarget target, unsigned long windowId, const std::string& given) {
        // Naming the same place twice is accepted: "-root --root" agrees, and so does "--window-id
        // 0x10 --window-id 16", since the parsed ids are compared and not their spelling.
        if (hostTarget && (command.target != target || command.windowId != windowId))
            return false;
        if (!hostTarget)
            targetOption = given;
        command.target = target;
        command.windowId = windowId;
        hostTarget = true;
        return true;
    };
    std::string line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            command.mode = FrameworkMode::help;
            return command;
        }
        if (argument == "--version") {
            command.mode = FrameworkMode::version;
            return command;
        }
        bool taken = true;
        std::string given = argument;
        if (isOption(argument, "root")) {
            taken = takeTarget(FrameworkTarget::root, 0, given);
        } else if (isOption(argument, "window")) {
            taken = takeTarget(FrameworkTarget::ownWindow, 0, given);
        } else if (isOption(argument, "window-id")) {
            if (i + 1 >= arguments.size())
                return usageError("option " + argument + " needs a window id");
            unsigned long id = 0;
            if (!parseHostWindowId(arguments[i + 1], id))
                return usageError("option " + argument + ": '" + arguments[i + 1] + "' is not a window id");
            // The id is consumed here, so the loop does not read it again as part of the mode's
            // line. It also joins given, so that a conflict is reported as "-root and --window-id
            // 5 together".
            given += " " + arguments[++i];
            taken = takeTarget(FrameworkTarget::windowId, id, given);
        } else if (argument == "--monitors") {
            MonitorsMode mode = MonitorsMode::primary;
            if (i + 1 >= arguments.size())
                return usageError("option --monitors needs one of primary, each, mirror, span");
            if (!parseMonitorsMode(arguments[i + 1].c_str(), mode))
                return usageError("option --monitors: '" + arguments[i + 1] +
                                  "' is none of primary, each, mirror, span");
            // A later --monitors replaces an earlier one; unlike the host options, repeating it
            // with another value is no conflict.
            command.monitors = mode;
            ++i;
        } else if (argument.size() > 2 && argument.compare(0, 2, "--") == 0) {
            // This is tested before namesShow, so "--x.dat" is an unknown option, while
            // "./--x.dat" names a show. A bare "--" is too short for this branch and joins the
            // line, where its dashes are skipped.
            return usageError("unknown option " + argument);
        } else if (namesShow(argument)) {
            // Any second show is refused, even the same name again.
            if (!command.show.empty())
                return usageError("two shows named, " + command.show + " and " + argument + "; name one");
            command.show = argument;
            command.showArgument = static_cast<int>(i);
        } else {
            // The blank puts split arguments back together: "/p" and "1234" become "/p 1234",
            // which the preview case below reads as one text.
            if (!line.empty())
                line += ' ';
            line += argument;
        }
        if (!taken)
            return usageError(targetOption + " and " + given + " together: give one place to play");
    }

    std::size_t at = 0;
    while (at < line.size() && (isBlank(line[at]) || line[at] == '-' || line[at] == '/'))
        ++at;
    if (at == line.size()) {
        // No letter was found, as for an empty line or a lone "-". A host option or a show is then
        // reason enough to play; otherwise the dialog opens, with ownedByForeground left false,
        // unlike after /c.
        command.mode = hostTarget || !command.show.empty() ? FrameworkMode::show : FrameworkMode::configure;
        return command;
    }
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(line[at])));
    // A mode of the Windows line beside a host option: each chooses what to do.
    if (hostTarget && std::string("scapl").find(letter) != std::string::npos) {
        // Cuts out the mode as it was typed, so "/p 12" beside -root is reported as "/p and -root
        // together". The loop needs no bound, because line[at] is known not to be blank. Without a
        // later blank, substr simply takes the rest.
        std::size_t start = 0;
        while (isBlank(line[start]))
            ++start;
        const std::string mode = line.substr(start, line.find_first_of(" \t", start) - start);
        return usageError(mode + " and " + targetOption + " together: give one mode");
    }
    switch (letter) {
        case 's':
            // The window procedure would find "/p" and play nothing.
            if (line.find("/p") != std::string::npos || line.find("/P") != std::string::npos)
                return usageError("/s and /p together: a full screen without the show; give one mode");
            command.mode = FrameworkMode::show;
            return command;
        // Whatever follows the letter is not read, so "/c:1234" opens the dialog just as "/c"
        // does.
        case 'c':
            command.mode = FrameworkMode::configure;
            command.ownedByForeground = true;
            return command;
        case 'a':
            command.mode = FrameworkMode::passwordChange;
            command.problem = "/a (password change) exists on the Windows 95 family only";
            return command;
        case 'p':
        case 'l': {
            // Blanks and colons may stand between letter and id, or nothing at all: "/p 1234",
            // "/p:1234" and "/p1234" all give 1234. The id ends at the next blank, so "/preview
            // 12" yields "review" and is refused.
            ++at;
            while (at < line.size() && (isBlank(line[at]) || line[at] == ':'))
                ++at;
            std::size_t end = at;
            while (end < line.size() && !isBlank(line[end]))
                ++end;
            const std::string id = line.substr(at, end - at);
            const std::string mode = std::string("/") + letter;
            if (id.empty())
                return usageError(mode + " needs a window id");
            // Base 10 only, unlike --window-id: "/p 0x1a" stops at the 'x' and is refused.
            if (!parseWindowId(id, command.windowId, 10))
                return usageError(mode + " " + id + ": not a window id");
            command.mode = FrameworkMode::preview;
            command.target = FrameworkTarget::windowId;
            return command;
        }
        default:
            // The mode keeps its default, invalid, which is distinct from usageError. The message
            // names the word without its switch, "x" for "/x".
            command.problem = "unknown mode " + line.substr(at, line.find_first_of(" \t", at) - at);
            return command;
    }
}

// A raw string, so line breaks and quotes print as they stand, and the text must not contain a
// closing parenthesis directly followed by a quote. The options and --monitors values are spelled
// out here separately from the parser, so a change there needs one here.
const char* frameworkUsage() {
    return R"(Usage: vellumine [MODE | OPTION]... [SHOW.DAT | FOLDER]
Plays the slide show Vellumine.DAT, or the show or folder of photos named, as
a screen saver.

Modes, as on Windows ('-' may stand for '/', either case):
  /s             the show full screen; a key, a button or a move of the mouse
                 by more than 4 pixels ends it
  /p ID, /l ID   a preview in the X window ID: black, the show is not played
  /c             the settings dialog (so is a command line without a mode)

Options:
  -root, --root                  play in the host's window: $XSCREENSAVER_WINDOW,
                                 else the root window
  -window-id ID, --window-id ID  play in the X window ID (decimal, or hex with 0x)
  -window, --window              play in a window of its own; q or Escape closes it
                                 (one of these three at most, and no mode beside it)
  --monitors VALUE               full screen on several monitors: primary (the
                                 show on the primary, the others black), each
                                 (every monitor plays, from its own slide),
                                 mirror (every monitor shows the primary's show)
                                 or span (one show across them all); instead of
                                 Monitors in the settings file
  -h, --help                     show this help and end
  --version                      show the version and end

The show named on the command line plays; without one, the one the settings
name under "Show" (the settings dialog chooses it); without that, Vellumine.DAT
is looked for in $VELLUMINE_WINDIR when that is set,
and only there; otherwise in $XDG_DATA_HOME/vellumine (~/.local/share/vellumine
without it), then in each folder of $XDG_DATA_DIRS (/usr/local/share:/usr/share
without it) followed by /vellumine. The settings, control.ini, are kept in the
first of these folders: $VELLUMINE_WINDIR, $XDG_DATA_HOME/vellumine or
~/.local/share/vellumine.

Environment:
  DISPLAY              the X display to play on
  VELLUMINE_WINDIR     the folder of the show and the settings
  XDG_DATA_HOME, XDG_DATA_DIRS, HOME
                       where the show and the settings are looked for (above)
  XSCREENSAVER_WINDOW  the window -root plays in, set by xscreensaver
  XDG_CACHE_HOME       where shows made from folders are kept
                       (~/.cache/vellumine without it)
  TMPDIR               where the show's media are copied while it plays
                       (/tmp when unset, missing, not a folder or longer
                       than 239 characters)
  VELLUMINE_TRACE      a file to write a trace of the platform's calls into

Exit status: 0 when the show ends; the dialog's result (1 after OK, 0 after
Cancel); 1 when there is no display or nothing to play; 2 for a command line
it cannot use (an unknown option, a missing or bad value, modes that
conflict); 255 for a mode this system does not have (/a, an unknown letter)
or a window id that names no window. SIGTERM, SIGINT and SIGHUP end it by
that signal.
)";
}

}  // namespace platform
