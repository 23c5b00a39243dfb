// slabkit-cli's package and tablet file commands against the simulated tablet.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/command_runner.h"
#include "support/demo_tablet.h"

namespace slabkit {
namespace {

namespace fs = std::filesystem;

// The binary path is joined by literal concatenation, so SLABKIT_BIN_DIR must expand to a string
// literal.
const std::string kCli = SLABKIT_BIN_DIR "/slabkit-cli";

class CliTabletFiles : public ::testing::Test {
  protected:
    // "pc" is the computer-side folder, holding push sources and pull targets. dir.Path() ends in
    // a separator, which is why names are appended to it directly.
    void SetUp() override { fs::create_directories(dir.Path() + "pc"); }
    // Runs the CLI with "--simulator" and the state folder in front of the given words. The output
    // comes back from RunCommandToEnd, and the tests search it for expected text rather than
    // checking an exit status.
    std::string Cli(std::vector<std::string> words) {
        Command command{kCli, "--simulator", state};
        command.args.insert(command.args.end(), words.begin(), words.end());
        return RunCommandToEnd(command);
    }
    // Maps a /mnt/sdcard name to the file under the simulator's root folder, so results can be
    // checked directly on disk.
    std::string Card(const std::string& name) const { return state + "/root/mnt/sdcard/" + name; }

    // slabkit-cli is told the state folder; the environment stays as it is.
    testing::DemoTablet tablet{testing::DemoTablet::Environment::Leave};
    // dir and state are initialised from tablet. Members initialise in declaration order, so
    // tablet must stay declared above them.
    const testing::TempFolder& dir = tablet.Folder();
    const std::string state = tablet.State();
};

// The name carries a quote, a space and a $(...) substitution, and each command must pass it
// through as one argument. The shell log read at the end must show no command starting with
// "touch", which would mean the substitution ran.
TEST_F(CliTabletFiles, AnAwkwardNameGoesThroughEveryCommand) {
    const std::string odd = "a'b $(touch x).txt";
    dir.Write("pc/" + odd, "odd");
    Cli({"push", dir.Path() + "pc/" + odd, "/mnt/sdcard"});
    EXPECT_TRUE(fs::exists(Card(odd)));
    EXPECT_NE(Cli({"ls", "/mnt/sdcard"}).find(odd), std::string::npos);

    const std::string renamed = "c'd; e.txt";
    Cli({"mv", "/mnt/sdcard/" + odd, renamed});
    EXPECT_TRUE(fs::exists(Card(renamed)));
    Cli({"chmod", "600", "/mnt/sdcard/" + renamed});
    // Mode 600 leaves only owner read and write. Masking with perms::all drops any special bits
    // before the comparison.
    EXPECT_EQ(fs::status(Card(renamed)).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // pull copies into pc/out and keeps the file name, which the Read below relies on.
    Cli({"pull", "/mnt/sdcard/" + renamed, dir.Path() + "pc/out"});
    EXPECT_EQ(dir.Read("pc/out/" + renamed), "odd");
    Cli({"rm", "/mnt/sdcard/" + renamed});
    EXPECT_FALSE(fs::exists(Card(renamed)));

    std::ifstream log(state + "/shell.log");
    const std::string shellLog(std::istreambuf_iterator<char>(log), {});
    EXPECT_EQ(shellLog.find("[\"touch\""), std::string::npos) << shellLog;
}

// tree indents each level by two more spaces, so DCIM sits six spaces in and Camera eight. Bad
// input is reported in the command's output: a mode that is not three octal digits, and a path
// that does not exist.
TEST_F(CliTabletFiles, TreeAndBadArguments) {
    const std::string tree = Cli({"tree", "/mnt"});
    EXPECT_NE(tree.find("      DCIM\n        Camera\n"), std::string::npos) << tree;
    EXPECT_NE(Cli({"chmod", "9z9", "/mnt/sdcard/x"}).find("three octal digits"), std::string::npos);
    EXPECT_NE(Cli({"rm", "/mnt/sdcard/none"}).find("not found"), std::string::npos);
}

// The folder holds one APK, one text file and one subfolder. Progress counts only the two files,
// and the text file still advances the count even though it fails. The installed package appears
// as a-1.apk under data/app.
TEST_F(CliTabletFiles, InstallFolderAndBackupReportProgress) {
    fs::create_directories(dir.Path() + "pc/apks/sub");
    dir.Write("pc/apks/a.apk", "PK\x03\x04 a");
    dir.Write("pc/apks/notes.txt", "text");
    const std::string install = Cli({"install-folder", dir.Path() + "pc/apks"});
    EXPECT_NE(install.find("installed 1/2 (50%)\n"), std::string::npos) << install;
    EXPECT_NE(install.find("installed 2/2 (100%)\n"), std::string::npos) << install;
    EXPECT_NE(
        install.find("failed: " + dir.Path() + "pc/apks/notes.txt — INSTALL_FAILED_INVALID_APK\n"),
        std::string::npos)
        << install;
    EXPECT_TRUE(fs::exists(state + "/root/data/app/a-1.apk"));

    fs::create_directories(dir.Path() + "pc/bak");
    // The backup creates one dated subfolder holding every installed package: the APK just
    // installed and com.example.reader-1.apk, which the demo tablet already has.
    const std::string backup = Cli({"backup", dir.Path() + "pc/bak"});
    EXPECT_NE(backup.find("backed up 100%"), std::string::npos) << backup;
    int dated = 0;
    for (const auto& entry : fs::directory_iterator(dir.Path() + "pc/bak")) {
        ++dated;
        EXPECT_TRUE(fs::exists(entry.path() / "a-1.apk"));
        EXPECT_TRUE(fs::exists(entry.path() / "com.example.reader-1.apk"));
    }
    EXPECT_EQ(dated, 1);
}

}  // namespace
}  // namespace slabkit
