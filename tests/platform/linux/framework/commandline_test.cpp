// The framework's command-line table: which mode each line selects, where the
// show is drawn, which lines end the program with -1 and which are usage
// errors (exit 2: bad values, unknown options, conflicting modes) with the
// one line that names the fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/framework/framework.h"

namespace {

using platform::FrameworkMode;
using platform::FrameworkTarget;

// Each row is one whole command line without the program's name, parsed on its own, so a row
// neither prepares nor disturbs the next. The mode is checked for every row, the target and window
// id only where the mode is neither invalid nor usageError. The text of a usage error is left to
// AUsageErrorNamesTheArgument.
TEST(CommandLine, ModeTable) {
    struct Case {
        std::vector<std::string> arguments;
        FrameworkMode mode;
        // In rows that expect invalid or usageError, the target and the window id are only filler:
        // the loop leaves them uncompared.
        FrameworkTarget target;
        // An id must fit 32 bits and may not be 0: 4294967295 passes and 4294967296 is refused.
        // 18446744073709551617 is 2^64 + 1, which unchecked 64-bit arithmetic would wrap round to
        // window 1.
        unsigned long windowId;
    };
    using M = FrameworkMode;
    using T = FrameworkTarget;
    // Blanks, slashes and dashes before the mode letter are skipped, its case is ignored and
    // letters after it do not matter, so "  //-s" and "/save" both show. An id may follow /p
    // directly or as the next argument. The long options also work with one dash. Ids are compared
    // by value: 0x2a00005 and 44040197 are one window, and 0x5 beside 5 is no conflict while 5
    // beside 6 is. --smooth selects no mode, so alone it configures like an empty line. --help
    // wins over /s, and an unknown word beside --root gives invalid, not usageError.
    const Case cases[] = {
        {{"/s"}, M::show, T::fullScreen, 0},
        {{"-S"}, M::show, T::fullScreen, 0},
        {{"s"}, M::show, T::fullScreen, 0},
        {{"  //-s"}, M::show, T::fullScreen, 0},
        {{"/save"}, M::show, T::fullScreen, 0},
        {{"/p", "1234"}, M::preview, T::windowId, 1234},
        {{"/p1234"}, M::preview, T::windowId, 1234},
        {{"-P", "77"}, M::preview, T::windowId, 77},
        {{"/l", "99"}, M::preview, T::windowId, 99},
        {{"/p"}, M::usageError, T::fullScreen, 0},
        {{"/p", "abc"}, M::usageError, T::fullScreen, 0},
        {{"/p", "0"}, M::usageError, T::fullScreen, 0},
        {{"/p", "18446744073709551617"}, M::usageError, T::fullScreen, 0},
        {{"/p", "4294967296"}, M::usageError, T::fullScreen, 0},
        {{"/p", "4294967295"}, M::preview, T::windowId, 4294967295ul},
        {{"/s", "/p"}, M::usageError, T::fullScreen, 0},
        {{"/c"}, M::configure, T::fullScreen, 0},
        {{"/c:1234"}, M::configure, T::fullScreen, 0},
        {{}, M::configure, T::fullScreen, 0},
        {{"  "}, M::configure, T::fullScreen, 0},
        {{"/a"}, M::passwordChange, T::fullScreen, 0},
        {{"/x"}, M::invalid, T::fullScreen, 0},
        {{"hello"}, M::invalid, T::fullScreen, 0},
        {{"--window"}, M::show, T::ownWindow, 0},
        {{"--root"}, M::show, T::root, 0},
        {{"--window-id", "0x2a00005"}, M::show, T::windowId, 0x2a00005},
        {{"--window-id", "44040197"}, M::show, T::windowId, 44040197},
        {{"-root"}, M::show, T::root, 0},
        {{"-window"}, M::show, T::ownWindow, 0},
        {{"-window-id", "0x2a00005"}, M::show, T::windowId, 0x2a00005},
        {{"-window-id", "7"}, M::show, T::windowId, 7},
        {{"--window-id"}, M::usageError, T::fullScreen, 0},
        {{"-window-id"}, M::usageError, T::fullScreen, 0},
        {{"--window-id", "0x"}, M::usageError, T::fullScreen, 0},
        {{"--window-id", "12z"}, M::usageError, T::fullScreen, 0},
        {{"--window-id", "0x1ffffffff"}, M::usageError, T::fullScreen, 0},
        {{"--window-id", "-5"}, M::usageError, T::fullScreen, 0},
        {{"/s", "--smooth"}, M::show, T::fullScreen, 0},
        {{"--smooth", "--root"}, M::show, T::root, 0},
        {{"--smooth"}, M::configure, T::fullScreen, 0},
        {{"/s", "--smoothly"}, M::usageError, T::fullScreen, 0},
        {{"--fullscreen"}, M::usageError, T::fullScreen, 0},
        {{"--sound"}, M::usageError, T::fullScreen, 0},
        {{"--size", "100x100"}, M::usageError, T::fullScreen, 0},
        {{"--config"}, M::usageError, T::fullScreen, 0},
        {{"/s", "--root", "--bogus"}, M::usageError, T::fullScreen, 0},
        // Conflicts: two places to play, or a host option beside a mode.
        {{"--root", "--window"}, M::usageError, T::fullScreen, 0},
        {{"-window", "--window-id", "5"}, M::usageError, T::fullScreen, 0},
        {{"--window-id", "5", "-window-id", "6"}, M::usageError, T::fullScreen, 0},
        {{"--root", "--root"}, M::show, T::root, 0},
        {{"--window-id", "0x5", "-window-id", "5"}, M::show, T::windowId, 5},
        {{"/s", "--window"}, M::usageError, T::fullScreen, 0},
        {{"--root", "-S"}, M::usageError, T::fullScreen, 0},
        {{"/c", "--window-id", "7"}, M::usageError, T::fullScreen, 0},
        {{"--window", "/p", "5"}, M::usageError, T::fullScreen, 0},
        {{"--root", "/l"}, M::usageError, T::fullScreen, 0},
        {{"/a", "--root"}, M::usageError, T::fullScreen, 0},
        {{"--root", "hello"}, M::invalid, T::fullScreen, 0},
        {{"--help"}, M::help, T::fullScreen, 0},
        {{"-h"}, M::help, T::fullScreen, 0},
        {{"/s", "--help"}, M::help, T::fullScreen, 0},
        {{"--version"}, M::version, T::fullScreen, 0},
    };
    for (const Case& c : cases) {
        // Brackets keep blanks and the borders between arguments visible in a failure: {"/p", "0"}
        // prints as [/p][0], and an empty line prints nothing.
        std::string line;
        for (const std::string& a : c.arguments)
            line += "[" + a + "]";
        const platform::FrameworkCommand command = platform::parseFrameworkCommand(c.arguments);
        EXPECT_EQ(command.mode, c.mode) << line;
        if (command.mode == M::usageError) {
            EXPECT_FALSE(command.problem.empty()) << line;
        }
        // The remaining modes, among them help, version and passwordChange, must still carry the
        // plain full-screen target and window id 0.
        if (command.mode == M::invalid || command.mode == M::usageError)
            continue;
        EXPECT_EQ(command.target, c.target) << line;
        EXPECT_EQ(command.windowId, c.windowId) << line;
    }
}

// One argument may name the show: a path or a show file's name, never a mode
// or a window id; it is no part of the mode's line, so that a "/p" in a path
// keeps no show from playing.
TEST(CommandLine, AnArgumentMayNameTheShow) {
    const std::filesystem::path here = std::filesystem::current_path();
    // This must exist before the loop parses: the bare word photos-here counts as a show only
    // because the working directory holds an entry of that name. A directory left by an
    // interrupted run is no error, since create_directory then just returns false.
    std::filesystem::create_directory("photos-here");
    // A show is known by a path's slash, a .dat ending in either case, or by being there, as "."
    // is. A single leading slash is not enough: /srv is still the mode s, even on a machine that
    // has such a directory, while /home/pat/photos is a path.
    const struct {
        std::vector<std::string> arguments;
        FrameworkMode mode;
        FrameworkTarget target;
        const char* show;  // for a usage error, what its problem names
        // Position of the show among the arguments, counted from 0, or -1 when none names one: 1
        // for {"--window", "MyShow.DAT"}, 0 for {"holiday.dat"}.
        int index;
    } cases[] = {
        {{"--window", "/home/pat/photos"},
         FrameworkMode::show,
         FrameworkTarget::ownWindow,
         "/home/pat/photos",
         1},
        {{"--window", "MyShow.DAT"}, FrameworkMode::show, FrameworkTarget::ownWindow, "MyShow.DAT", 1},
        {{"/s", "x/Py"}, FrameworkMode::show, FrameworkTarget::fullScreen, "x/Py", 1},
        {{"-s", "photos-here"}, FrameworkMode::show, FrameworkTarget::fullScreen, "photos-here", 1},
        {{"holiday.dat"}, FrameworkMode::show, FrameworkTarget::fullScreen, "holiday.dat", 0},
        {{"."}, FrameworkMode::show, FrameworkTarget::fullScreen, ".", 0},
        {{"/c", "~/shows/a.DAT"}, FrameworkMode::configure, FrameworkTarget::fullScreen, "~/shows/a.DAT", 1},
        {{"/p", "1234"}, FrameworkMode::preview, FrameworkTarget::windowId, "", -1},
        {{"/srv"}, FrameworkMode::show, FrameworkTarget::fullScreen, "", -1},
        {{"/save"}, FrameworkMode::show, FrameworkTarget::fullScreen, "", -1},
        // A word that names nothing here is read as a mode, as ever: /p.
        {{"photos-elsewhere"}, FrameworkMode::usageError, FrameworkTarget::fullScreen, "hotos-elsewhere", -1},
        {{"a.DAT", "b/c"}, FrameworkMode::usageError, FrameworkTarget::fullScreen, "b/c", -1},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& a : c.arguments)
            line += "[" + a + "]";
        const platform::FrameworkCommand command = platform::parseFrameworkCommand(c.arguments);
        EXPECT_EQ(command.mode, c.mode) << line;
        if (command.mode == FrameworkMode::usageError) {
            // With photos-elsewhere the p is taken as the mode and the rest, hotos-elsewhere, is
            // refused as its window id, so the problem names that rest. With two shows it names
            // the second, b/c.
            EXPECT_NE(command.problem.find(c.show), std::string::npos) << command.problem;
            continue;
        }
        EXPECT_EQ(command.target, c.target) << line;
        // The show comes back as it was typed: MyShow.DAT keeps its capitals and ~/shows/a.DAT its
        // tilde.
        EXPECT_EQ(command.show, c.show) << line;
        EXPECT_EQ(command.showArgument, c.index) << line;
    }
    // The loop uses only EXPECT checks, which do not leave the test, so the directory is removed
    // even after a failed row.
    std::filesystem::remove("photos-here");
}

// The line names what is wrong, so that the user sees which argument to mend.
TEST(CommandLine, AUsageErrorNamesTheArgument) {
    const struct {
        std::vector<std::string> arguments;
        // Only a part of the problem, so the words around it may change. In a conflict both sides
        // appear as typed, with an id's value but without leading blanks, and the mode comes
        // before the host option even if it was given later: " -c:1" after --window-id 7 gives
        // "-c:1 and --window-id 7".
        const char* named;
    } cases[] = {
        {{"--sound"}, "--sound"},
        {{"-window-id"}, "-window-id"},
        {{"--window-id", "12z"}, "12z"},
        {{"/p", "18446744073709551617"}, "18446744073709551617"},
        {{"/l"}, "/l"},
        {{"--root", "--window"}, "--root and --window"},
        {{"-window", "--window-id", "5"}, "-window and --window-id 5"},
        {{"/s", "--window"}, "/s and --window"},
        {{"--window-id", "7", " -c:1"}, "-c:1 and --window-id 7"},
    };
    for (const auto& c : cases) {
        const std::string problem = platform::parseFrameworkCommand(c.arguments).problem;
        EXPECT_NE(problem.find(c.named), std::string::npos) << "problem: " << problem;
        EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
    }
}

TEST(CommandLine, MonitorsTakesOneOfTheSettingsValues) {
    const struct {
        std::vector<std::string> arguments;
        FrameworkMode mode;
        // Empty when the line does not choose, which keeps "not said" apart from all four values.
        // The option may stand before or after the mode, and its value is read without regard to
        // case.
        std::optional<MonitorsMode> monitors;
    } cases[] = {
        {{"/s"}, FrameworkMode::show, std::nullopt},
        {{"/s", "--monitors", "each"}, FrameworkMode::show, MonitorsMode::each},
        {{"--monitors", "SPAN", "/s"}, FrameworkMode::show, MonitorsMode::span},
        {{"/s", "--monitors", "mirror"}, FrameworkMode::show, MonitorsMode::mirror},
        {{"/s", "--monitors", "primary"}, FrameworkMode::show, MonitorsMode::primary},
        {{"/s", "--monitors"}, FrameworkMode::usageError, std::nullopt},
        {{"/s", "--monitors", "both"}, FrameworkMode::usageError, std::nullopt},
    };
    for (const auto& c : cases) {
        const platform::FrameworkCommand command = platform::parseFrameworkCommand(c.arguments);
        // The last argument is label enough here, but back() needs a row with at least one
        // argument: an empty line cannot join this table.
        EXPECT_EQ(command.mode, c.mode) << c.arguments.back();
        // Compared for usage errors as well, unlike the target in ModeTable: a missing or unknown
        // value must leave the choice empty.
        EXPECT_EQ(command.monitors, c.monitors) << c.arguments.back();
    }
    EXPECT_NE(platform::parseFrameworkCommand({"/s", "--monitors", "both"}).problem.find("'both'"),
              std::string::npos);
}

// /c and an empty line both select configure, as ModeTable shows; this flag is what tells the two
// apart afterwards.
TEST(CommandLine, ConfigurationIsOwnedOnlyWhenAsked) {
    EXPECT_TRUE(platform::parseFrameworkCommand({"/c"}).ownedByForeground);
    EXPECT_FALSE(platform::parseFrameworkCommand({}).ownedByForeground);
}

}  // namespace
