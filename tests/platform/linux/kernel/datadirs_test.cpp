// Where the show and the settings are looked for on Linux: the search path
// from the environment, the first folder that holds the show as the Windows
// directory, and the settings file in the user's own folder wherever the show
// came from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/kernel/datadirs.h"
#include "platform/winapi.h"

namespace {

namespace fs = std::filesystem;

struct SearchCase {
    // Also becomes the test's name suffix, so it must be unique and use only letters, digits and
    // underscores.
    const char* name;
    // The cases fill this by position: the Windows directory, the user's data folder, the home
    // folder, then the colon-separated system data folders. A null pointer means the variable is
    // unset.
    platform::DataEnvironment environment;
    const char* user;                   // the settings' folder
    std::vector<std::string> expected;  // where the show is looked for, in order
};

class SearchPathTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchPathTest, FollowsTheEnvironmentInOrder) {
    const SearchCase& c = GetParam();
    EXPECT_EQ(platform::showSearchPath(c.environment), c.expected);
    EXPECT_EQ(platform::userDataDirectory(c.environment), c.user);
}

// Each base folder gets the program's folder appended, except the Windows directory, which is used
// as it stands and ends the search. In "share:/a//:relative/b::/b" the relative and empty entries
// drop out and trailing slashes are trimmed, leaving /a/vellumine and /b/vellumine. A relative
// data home is ignored too, falling back to the home folder, and without any home the list holds
// system folders alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchPathTest,
    ::testing::Values(
        SearchCase{
            "HomeAndTheDefaultSystemFolders",
            {nullptr, nullptr, "/home/pat", nullptr},
            "/home/pat/.local/share/vellumine",
            {"/home/pat/.local/share/vellumine", "/usr/local/share/vellumine", "/usr/share/vellumine"}},
        SearchCase{
            "EmptyVariablesAreUnset",
            {"", "", "/home/pat", ""},
            "/home/pat/.local/share/vellumine",
            {"/home/pat/.local/share/vellumine", "/usr/local/share/vellumine", "/usr/share/vellumine"}},
        SearchCase{"DataHomeReplacesTheHomeFolder",
                   {nullptr, "/data/", "/home/pat", "/opt/share"},
                   "/data/vellumine",
                   {"/data/vellumine", "/opt/share/vellumine"}},
        SearchCase{"RelativeEntriesAreIgnored",
                   {nullptr, "data", "/home/pat", "share:/a//:relative/b::/b"},
                   "/home/pat/.local/share/vellumine",
                   {"/home/pat/.local/share/vellumine", "/a/vellumine", "/b/vellumine"}},
        SearchCase{"TheWindowsDirectoryIsTheOnlyFolder",
                   {"/srv/win", "/data", "/home/pat", "/opt/share"},
                   "/srv/win",
                   {"/srv/win"}},
        SearchCase{"WithoutAHomeOnlyTheSystemFolders", {nullptr, nullptr, nullptr, "/"}, "", {"/vellumine"}}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

// On success the call returns the length without the terminator; for a short buffer it returns the
// size needed. Only a nonzero length below the buffer size is therefore a result, and the failure
// text can match no expected path.
std::string windowsDirectory() {
    char buffer[MAX_PATH];
    const UINT length = GetWindowsDirectoryA(buffer, sizeof buffer);
    return length && length < sizeof buffer ? std::string(buffer, length) : std::string("<failed>");
}

// A home, a data folder of the user's and two system data folders in a
// private directory, with the environment pointed at them.
class ShowLookupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/vellumine-datadirs.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // Values inherited from the caller's environment would take precedence over the home
        // folder set below.
        unsetenv("VELLUMINE_WINDIR");
        unsetenv("XDG_DATA_HOME");
        setenv("HOME", (root / "home").c_str(), 1);
        // Order matters: local is searched before system.
        setenv("XDG_DATA_DIRS", ((root / "local").string() + ":" + (root / "system").string()).c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_DATA_DIRS");
        unsetenv("XDG_DATA_HOME");
        unsetenv("VELLUMINE_WINDIR");
        // Removes the whole tree, including shows and settings the test wrote.
        fs::remove_all(root);
    }
    std::string folder(const std::string& part) const { return (root / part / "vellumine").string(); }
    std::string userFolder() const { return (root / "home/.local/share/vellumine").string(); }
    // A folder counts as holding the show once this file is in it. The temporary stream closes at
    // the end of its statement, so the file is complete before the next lookup.
    void putShow(const std::string& directory) const {
        fs::create_directories(directory);
        std::ofstream(directory + "/Vellumine.DAT") << "show";
    }

    fs::path root;
};

TEST_F(ShowLookupTest, TheFirstFolderWithTheShowIsTheWindowsDirectory) {
    EXPECT_EQ(windowsDirectory(), userFolder()) << "with no show anywhere, the user's folder";
    // Shows are added from the last place searched to the first, each taking over from the one
    // before. This works only because every call looks at the disk and the environment afresh.
    putShow(folder("system"));
    EXPECT_EQ(windowsDirectory(), folder("system"));
    putShow(folder("local"));
    EXPECT_EQ(windowsDirectory(), folder("local"));
    fs::create_directories(userFolder());
    EXPECT_EQ(windowsDirectory(), folder("local"))
        << "an empty user's folder does not hide the system's show";
    putShow(userFolder());
    EXPECT_EQ(windowsDirectory(), userFolder());

    // The user's folder is now under data, which holds no show. The one under home is no longer
    // searched, so the lookup falls through to local.
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    EXPECT_EQ(windowsDirectory(), folder("local"));
    // This folder was never created, yet it is returned: an explicit Windows directory needs
    // neither to exist nor to hold a show.
    setenv("VELLUMINE_WINDIR", (root / "win").c_str(), 1);
    EXPECT_EQ(windowsDirectory(), (root / "win").string()) << "the Windows directory is not searched past";

    char small[4];
    // A buffer too small for the path yields the size required, which is the path's length plus
    // one for the terminator.
    EXPECT_EQ(GetWindowsDirectoryA(small, sizeof small), (root / "win").string().size() + 1);
}

TEST_F(ShowLookupTest, SettingsStayInTheUsersFolderWhenTheShowIsTheSystems) {
    putShow(folder("system"));
    // The folder exists but has no show, so the system's is still chosen while the settings have
    // somewhere to go.
    fs::create_directories(userFolder());
    ASSERT_EQ(windowsDirectory(), folder("system"));
    // A bare file name is placed in the user's folder, not in the directory GetWindowsDirectoryA
    // reports, which an ordinary user often cannot write to.
    ASSERT_TRUE(WritePrivateProfileStringA("Screen Saver.Quillmoor", "Speed", "120", "control.ini"));
    EXPECT_TRUE(fs::exists(userFolder() + "/control.ini"));
    EXPECT_FALSE(fs::exists(folder("system") + "/control.ini"));
    // The default of 50 differs from the stored 120, so a read that looked in the wrong folder
    // would show.
    EXPECT_EQ(GetPrivateProfileIntA("Screen Saver.Quillmoor", "Speed", 50, "control.ini"), 120u);
}

}  // namespace
