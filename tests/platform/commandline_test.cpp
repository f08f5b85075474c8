// The framework's command-line table: which mode each line selects, where the
// show is drawn, and which lines end the program with -1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/framework/framework.h"

namespace {

using platform::FrameworkMode;
using platform::FrameworkTarget;

TEST(CommandLine, ModeTable) {
    struct Case {
        std::vector<std::string> arguments;
        FrameworkMode mode;
        FrameworkTarget target;
        unsigned long windowId;
    };
    using M = FrameworkMode;
    using T = FrameworkTarget;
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
        {{"/p"}, M::invalid, T::fullScreen, 0},
        {{"/p", "abc"}, M::invalid, T::fullScreen, 0},
        {{"/c"}, M::configure, T::fullScreen, 0},
        {{"/c:1234"}, M::configure, T::fullScreen, 0},
        {{}, M::configure, T::fullScreen, 0},
        {{"  "}, M::configure, T::fullScreen, 0},
        {{"/a"}, M::passwordChange, T::fullScreen, 0},
        {{"/x"}, M::invalid, T::fullScreen, 0},
        {{"hello"}, M::invalid, T::fullScreen, 0},
        {{"--window"}, M::show, T::ownWindow, 0},
        {{"/s", "--window"}, M::show, T::ownWindow, 0},
        {{"--root"}, M::show, T::root, 0},
        {{"--window-id", "0x2a00005"}, M::show, T::windowId, 0x2a00005},
        {{"--window-id", "44040197"}, M::show, T::windowId, 44040197},
        {{"--window-id"}, M::invalid, T::fullScreen, 0},
        {{"--window-id", "0x"}, M::invalid, T::fullScreen, 0},
        {{"--window-id", "12z"}, M::invalid, T::fullScreen, 0},
        {{"--fullscreen"}, M::invalid, T::fullScreen, 0},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.arguments)
            line += "[" + a + "]";
        const platform::FrameworkCommand command = platform::parseFrameworkCommand(c.arguments);
        EXPECT_EQ(command.mode, c.mode) << line;
        if (command.mode == M::invalid)
            continue;
        EXPECT_EQ(command.target, c.target) << line;
        EXPECT_EQ(command.windowId, c.windowId) << line;
    }
}

TEST(CommandLine, ConfigurationIsOwnedOnlyWhenAsked) {
    EXPECT_TRUE(platform::parseFrameworkCommand({"/c"}).ownedByForeground);
    EXPECT_FALSE(platform::parseFrameworkCommand({}).ownedByForeground);
}

}  // namespace
