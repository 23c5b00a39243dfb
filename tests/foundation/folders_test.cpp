// Where the program keeps its files: portable next to the program, installed in the
// XDG folders and the prefix.
#include "foundation/folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "foundation/UGlobal.h"
#include "support/temp_folder.h"

namespace slabkit {
namespace {

// Fixes the home folder so the XDG defaults are predictable; the XDG fields stay empty unless a
// test sets them.
FFolderFacts Facts(const std::string& program, bool writable, bool installedTree) {
    FFolderFacts facts;
    facts.programFolder = program;
    facts.programFolderWritable = writable;
    facts.installedTree = installedTree;
    facts.home = "/home/ann";
    return facts;
}

TEST(DecideProgramFolders, PortableBuildKeepsEverythingNextToTheProgram) {
    // A writable build folder outside an installed tree is portable: every folder is the program
    // folder, and there is no system config.
    const FProgramFolders f = DecideProgramFolders(Facts("/src/slabkit/build/bin/", true, false));
    EXPECT_FALSE(f.installed);
    for (const std::string& folder : {f.program, f.config, f.data, f.library, f.share})
        EXPECT_EQ(folder, "/src/slabkit/build/bin/");
    EXPECT_EQ(f.systemConfig, "");
}

TEST(DecideProgramFolders, InstalledProgramUsesTheXdgFoldersAndItsPrefix) {
    // Installed under /usr: even root, who may write /usr/bin, keeps its files in XDG.
    FProgramFolders f = DecideProgramFolders(Facts("/usr/bin/", true, true));
    EXPECT_TRUE(f.installed);
    EXPECT_EQ(f.program, "/usr/bin/");
    EXPECT_EQ(f.config, "/home/ann/.config/slabkit/");
    EXPECT_EQ(f.data, "/home/ann/.local/share/slabkit/");
    // Library and share come from the prefix, the parent of bin/: /usr/bin/ gives
    // /usr/lib/slabkit/ and /usr/share/slabkit/.
    EXPECT_EQ(f.library, "/usr/lib/slabkit/");
    EXPECT_EQ(f.share, "/usr/share/slabkit/");
    EXPECT_EQ(f.systemConfig, "/etc/slabkit/");

    FFolderFacts facts = Facts("/opt/sk/bin/", false, true);
    facts.xdgConfigHome = "/cfg";
    // "/data/" and "/cfg" give the same shape of result, so a trailing slash is neither needed nor
    // doubled.
    facts.xdgDataHome = "/data/";
    f = DecideProgramFolders(facts);
    EXPECT_EQ(f.config, "/cfg/slabkit/");
    EXPECT_EQ(f.data, "/data/slabkit/");
    EXPECT_EQ(f.library, "/opt/sk/lib/slabkit/");

    // XDG values must be absolute; a relative one is ignored.
    facts.xdgConfigHome = "relative/cfg";
    EXPECT_EQ(DecideProgramFolders(facts).config, "/home/ann/.config/slabkit/");
}

TEST(DecideProgramFolders, ReadOnlyBuildFolderWritesToXdgButReadsItsOwnFilesInPlace) {
    // A read-only build folder counts as installed for writing: config and data move to XDG.
    // Library and share still read from the build folder, since there is no prefix tree.
    const FProgramFolders f = DecideProgramFolders(Facts("/mnt/ro/build/bin/", false, false));
    EXPECT_TRUE(f.installed);
    EXPECT_EQ(f.config, "/home/ann/.config/slabkit/");
    EXPECT_EQ(f.data, "/home/ann/.local/share/slabkit/");
    EXPECT_EQ(f.library, "/mnt/ro/build/bin/");
    EXPECT_EQ(f.share, "/mnt/ro/build/bin/");
}

TEST(DecideProgramFolders, WithoutAnyHomeFolderFallsBackToThePortableChoice) {
    FFolderFacts facts = Facts("/usr/bin/", false, true);
    // With no home and no XDG values there is nowhere per-user to write, so even an installed tree
    // falls back to portable.
    facts.home.clear();
    EXPECT_FALSE(DecideProgramFolders(facts).installed);
    // Once the XDG values are given, no home folder is needed, and data goes under the XDG data
    // folder.
    facts.xdgConfigHome = "/cfg";
    facts.xdgDataHome = "/data";
    EXPECT_EQ(DecideProgramFolders(facts).data, "/data/slabkit/");
}

TEST(GatherFolderFacts, RecognisesTheInstalledTreeAndReadsTheEnvironment) {
    testing::TempFolder dir;
    namespace fs = std::filesystem;
    fs::create_directories(dir.Path() + "prefix/bin");
    fs::create_directories(dir.Path() + "build/bin");
    // An installed tree is recognised only by share/slabkit under the prefix; a bare share/ is not
    // enough.
    fs::create_directories(dir.Path() + "build/share");  // share/ without slabkit/ is no install

    // A relative XDG_CONFIG_HOME is already dropped while gathering facts, so xdgConfigHome comes
    // back empty.
    setenv("XDG_CONFIG_HOME", "relative", 1);
    setenv("XDG_DATA_HOME", (dir.Path() + "data").c_str(), 1);
    FFolderFacts facts = GatherFolderFacts(dir.Path() + "build/bin");
    // A trailing slash is added to the program folder.
    EXPECT_EQ(facts.programFolder, dir.Path() + "build/bin/");
    EXPECT_TRUE(facts.programFolderWritable);
    EXPECT_FALSE(facts.installedTree);
    EXPECT_EQ(facts.xdgConfigHome, "");
    EXPECT_EQ(facts.xdgDataHome, dir.Path() + "data");
    EXPECT_FALSE(facts.home.empty());

    EXPECT_FALSE(GatherFolderFacts(dir.Path() + "prefix/bin/").installedTree);
    fs::create_directories(dir.Path() + "prefix/share/slabkit");
    facts = GatherFolderFacts(dir.Path() + "prefix/bin/");
    EXPECT_TRUE(facts.installedTree);
    EXPECT_EQ(DecideProgramFolders(facts).data, dir.Path() + "data/slabkit/");
    EXPECT_EQ(DecideProgramFolders(facts).share, dir.Path() + "prefix/share/slabkit/");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
}

TEST(ProgramFolders, TestOverrideIsAPortableFolderAndUserFoldersArePrivate) {
    testing::TempFolder dir;
    // The override makes a portable folder, so set.ini sits directly in it.
    SetProgramFolderOverride(dir.Path());
    const FProgramFolders f = ProgramFolders();
    EXPECT_FALSE(f.installed);
    EXPECT_EQ(f.config, dir.Path());
    EXPECT_EQ(GetSettingsPath(), dir.Path() + "set.ini");
    // The override is cleared before EnsureUserFolder so the next checks run without it.
    SetProgramFolderOverride("");

    // Missing parents are created too; the check covers only the last folder's owner-only
    // permissions.
    EnsureUserFolder(dir.Path() + "a/b/slabkit/");
    ASSERT_TRUE(std::filesystem::is_directory(dir.Path() + "a/b/slabkit"));
    EXPECT_EQ(std::filesystem::status(dir.Path() + "a/b/slabkit").permissions(),
              std::filesystem::perms::owner_all);
}

}  // namespace
}  // namespace slabkit
