// slabkit-cli's package commands against the simulated tablet: failures named and
// reflected in the exit status, private copies, and no backup without a tablet.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "support/demo_tablet.h"
#include "support/read_file.h"

extern char** environ;

namespace slabkit {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;

// Each test gets its own simulated tablet and temporary folder. pc holds the packages the test
// writes, and tmp is the TMPDIR the CLI is given.
class CliApk : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir.Path() + "pc");
        fs::create_directories(dir.Path() + "tmp");
    }
    // Runs slabkit-cli on the simulated tablet with TMPDIR in the test's folder; the
    // output lands in `output`, the exit status is returned.
    int Cli(std::vector<std::string> words) {
        // --simulator STATE comes first and the command words follow it.
        std::vector<std::string> args = {SLABKIT_BIN_DIR "/slabkit-cli", "--simulator", state};
        args.insert(args.end(), words.begin(), words.end());
        std::vector<char*> argv;
        // argv points into the strings of args, which stay alive until Cli returns.
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        // Only TMPDIR and PATH are passed, so nothing else from the test's environment reaches the
        // CLI.
        std::vector<std::string> env = {"TMPDIR=" + dir.Path() + "tmp",
                                        "PATH=" + std::string(getenv("PATH"))};
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string out = dir.Path() + "cli.out";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // stdout goes to cli.out, truncated by O_TRUNC, so each run starts it empty.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        // File actions run in order: stderr is made a copy of the stdout just opened, so both
        // streams interleave in one file.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        // A failed spawn returns -1 and leaves output holding the previous run's text.
        if (rc != 0) return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        output = ReadFile(out);
        // A run ended by a signal also gives -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Apk(const std::string& name, const std::string& bytes) {
        // Parent folders are made first, so names that include a folder, like a/中.apk, can be
        // written.
        fs::create_directories(fs::path(dir.Path() + "pc/" + name).parent_path());
        dir.Write("pc/" + name, bytes);
        return dir.Path() + "pc/" + name;
    }
    // The simulator reads its mode from this file, so every later Cli call sees the new mode.
    void SetMode(const char* mode) { std::ofstream(state + "/mode") << mode << "\n"; }

    // Declaration order matters: dir and state are initialized from tablet, so tablet must come
    // first.
    testing::DemoTablet tablet{testing::DemoTablet::Environment::Leave};
    const testing::TempFolder& dir = tablet.Folder();
    const std::string state = tablet.State();
    std::string output;
};

TEST_F(CliApk, AnInvalidPackageIsNamedAndFailsTheCommand) {
    const std::string good = Apk("good.apk", "PK\x03\x04 good");
    const std::string broken = Apk("broken.apk", "not a zip");
    EXPECT_EQ(Cli({"install", good, broken}), 1) << output;
    // The progress line counts both packages as done even though one fails; the failure shows in
    // the summary and in exit status 1.
    EXPECT_NE(output.find("installed 2/2 (100%)\n"), std::string::npos) << output;
    EXPECT_NE(output.find("failed: " + broken + " — INSTALL_FAILED_INVALID_APK\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("1 installed, 1 failed\n"), std::string::npos) << output;
    EXPECT_TRUE(fs::exists(state + "/root/data/app/good-1.apk"));

    // Installing the good package alone gives status 0 and no failure line.
    EXPECT_EQ(Cli({"install", good}), 0) << output;
    EXPECT_EQ(output.find("failed:"), std::string::npos) << output;

    // No tablet adb lists: no install is sent to whatever adb would pick.
    SetMode("absent");
    // In absent mode the folder install gives status 1 and the no-tablet message.
    EXPECT_EQ(Cli({"install-folder", dir.Path() + "pc"}), 1) << output;
    EXPECT_NE(output.find(" — 未找到平板\n"), std::string::npos) << output;
}

TEST_F(CliApk, TwoPackagesOfOneNameEachInstallFromTheirOwnCopy) {
    const std::string first = Apk("a/中.apk", "PK\x03\x04 first");
    const std::string second = Apk("b/中.apk", "PK\x03\x04 second");
    EXPECT_EQ(Cli({"install", first, second}), 0) << output;
    EXPECT_NE(output.find("2 installed, 0 failed\n"), std::string::npos) << output;
    // adb was given two different copies, both under a private folder of TMPDIR ...
    const std::string log = ReadFile(state + "/adb.log");
    // The expected log line starts with the serial, install -r, and a path under a
    // slabkit-install- folder inside TMPDIR.
    const std::string head = "[\"-s\", \"20120611RK29A0B1\", \"install\", \"-r\", \"" + dir.Path() +
                             "tmp/slabkit-install-";
    const size_t one = log.find(head);
    ASSERT_NE(one, std::string::npos) << log;
    // Starting the search one past the first match finds the second install line.
    const size_t two = log.find(head, one + 1);
    ASSERT_NE(two, std::string::npos) << log;
    // The two lines, each cut at its newline, must differ, so each package went through its own
    // copy.
    EXPECT_NE(log.substr(one, log.find('\n', one) - one),
              log.substr(two, log.find('\n', two) - two));
    // ... the last install (the same package name on the tablet) holds the second's bytes ...
    EXPECT_EQ(ReadFile(state + "/root/data/app/_E4_B8_AD-1.apk"), "PK\x03\x04 second");
    // ... and nothing stays behind.
    EXPECT_TRUE(fs::is_empty(dir.Path() + "tmp"));
}

TEST_F(CliApk, BackupWithoutATabletInNormalModeMakesNoFolder) {
    fs::create_directories(dir.Path() + "pc/bak");
    // Each of these modes must fail with status 1, without printing the backup start line and
    // without creating anything in bak.
    for (const char* mode : {"absent", "loader", "noaccess"}) {
        SetMode(mode);
        EXPECT_EQ(Cli({"backup", dir.Path() + "pc/bak"}), 1) << mode << output;
        EXPECT_EQ(output.find("backing up into"), std::string::npos) << mode << output;
        EXPECT_TRUE(fs::is_empty(dir.Path() + "pc/bak")) << mode;
    }
    SetMode("normal");
    EXPECT_EQ(Cli({"backup", dir.Path() + "pc/bak"}), 0) << output;
    EXPECT_NE(output.find("3 backed up, 0 failed\n"), std::string::npos) << output;
    // Every folder normal mode created inside bak must hold the three packages, each byte for byte
    // equal to the tablet's copy.
    for (const auto& dated : fs::directory_iterator(dir.Path() + "pc/bak")) {
        for (const char* name :
             {"com.example.reader-1.apk", "com.tovix.market-2.apk", "org.demo.game-1.apk"}) {
            EXPECT_EQ(ReadFile(dated.path() / name), ReadFile(state + "/root/data/app/" + name))
                << name;
        }
    }
}

}  // namespace
}  // namespace slabkit
