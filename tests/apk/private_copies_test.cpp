// The private copies through which files with non-ASCII names are installed: made in a
// fresh 0700 folder, never through an existing path, one per file, gone after the run.
#include "apk/private_copies.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>

#include "apk/apk_install_thread.h"
#include "foundation/thread_owner.h"
#include "support/read_file.h"
#include "support/temp_folder.h"

namespace slabkit {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ReadFile;
using testing::TempFolder;

// What adb was given for each install: the path, the bytes behind it at that moment and
// the mode of the folder holding it.
struct SeenInstall {
    std::string path;
    std::string bytes;
    unsigned mode = 0;
};

class CopyingInstall : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir.Path() + "tmp");
        fs::create_directories(dir.Path() + "a");
        fs::create_directories(dir.Path() + "b");
    }

    // Runs the install worker over `files` with private copies under tmp/.
    std::vector<TApkFileResult> Install(const std::vector<std::string>& files) {
        std::vector<TApkFileResult> results;
        TAPKInstallThread::Options options;
        options.serial = [] { return std::string("SER1"); };
        options.Files = files;
        options.CopiesParent = Temp();
        options.OnFileDone = [&](const TApkFileResult& result) { results.push_back(result); };
        options.run = [this](const Command& command, std::stop_token) {
            const std::string& path = command.args.back();
            struct stat folder {};
            ::stat(fs::path(path).parent_path().parent_path().c_str(), &folder);
            std::lock_guard lock(mutex);
            seen.push_back({path, ReadFile(path), folder.st_mode & 07777});
            return std::string("Success\r\n");
        };
        {
            TThreadOwner threads;
            EXPECT_TRUE(TAPKInstallThread::Start(std::move(options), threads)->WaitFinished(10s));
        }
        return results;
    }
    std::string Temp() const { return dir.Path() + "tmp/"; }
    bool TempIsEmpty() const { return fs::is_empty(Temp()); }

    TempFolder dir;
    std::mutex mutex;
    std::vector<SeenInstall> seen;
};

TEST_F(CopyingInstall, TwoFilesOfOneNameInstallTheirOwnBytesAndNoCopyStays) {
    dir.Write("a/中.apk", "PK\x03\x04 first");
    dir.Write("b/中.apk", "PK\x03\x04 second");
    dir.Write("a/game.apk", "PK\x03\x04 game");
    const auto results =
        Install({dir.Path() + "a/中.apk", dir.Path() + "b/中.apk", dir.Path() + "a/game.apk"});

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].bytes, "PK\x03\x04 first");
    EXPECT_EQ(seen[1].bytes, "PK\x03\x04 second");
    EXPECT_NE(seen[0].path, seen[1].path);
    for (int i : {0, 1}) {
        EXPECT_EQ(fs::path(seen[i].path).filename(), "_E4_B8_AD.apk");  // the name escaped as ever
        EXPECT_EQ(seen[i].path.rfind(Temp(), 0), 0u) << seen[i].path;
        EXPECT_EQ(seen[i].mode, 0700u) << seen[i].path;
    }
    EXPECT_EQ(seen[2].path, dir.Path() + "a/game.apk");  // an ASCII name is used where it lies
    // Results name the files the user picked, not their copies.
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].file, dir.Path() + "a/中.apk");
    EXPECT_TRUE(results[0].ok && results[1].ok && results[2].ok);
    EXPECT_TRUE(TempIsEmpty());
}

TEST_F(CopyingInstall, APlantedLinkIsNeverFollowed) {
    // Another user plants links where a predictable copy would go.
    dir.Write("victim", "precious");
    fs::create_symlink(dir.Path() + "victim", Temp() + "_E4_B8_AD.apk");
    dir.Write("a/中.apk", "PK\x03\x04 package");
    const auto results = Install({dir.Path() + "a/中.apk"});
    EXPECT_EQ(dir.Read("victim"), "precious");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].bytes, "PK\x03\x04 package");
    EXPECT_TRUE(results.at(0).ok);
    EXPECT_TRUE(fs::is_symlink(Temp() + "_E4_B8_AD.apk"));  // not ours: left alone

    // The copy itself never goes through an existing name, link or file.
    std::string error;
    EXPECT_FALSE(CopyFileExclusive(dir.Path() + "a/中.apk", Temp() + "_E4_B8_AD.apk", error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(dir.Read("victim"), "precious");
    EXPECT_FALSE(CopyFileExclusive(dir.Path() + "a/中.apk", dir.Path() + "victim", error));
    EXPECT_EQ(dir.Read("victim"), "precious");
    EXPECT_TRUE(CopyFileExclusive(dir.Path() + "a/中.apk", Temp() + "fresh.apk", error));
    EXPECT_EQ(dir.Read("tmp/fresh.apk"), "PK\x03\x04 package");
    EXPECT_EQ(fs::status(Temp() + "fresh.apk").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(CopyingInstall, AFailedCopyIsAFailedFileAndTheRunGoesOn) {
    dir.Write("b/游戏.apk", "PK\x03\x04 game");
    const auto results = Install({dir.Path() + "a/缺少.apk", dir.Path() + "b/游戏.apk"});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[0].ok);
    EXPECT_EQ(results[0].file, dir.Path() + "a/缺少.apk");
    EXPECT_EQ(results[0].reason, "无法建立安装副本（No such file or directory）");
    EXPECT_TRUE(results[1].ok);
    ASSERT_EQ(seen.size(), 1u);  // nothing was handed to adb for the missing one
    EXPECT_EQ(fs::path(seen[0].path).filename(), "_E6_B8_B8_E6_88_8F.apk");
    EXPECT_TRUE(TempIsEmpty());
}

}  // namespace
}  // namespace slabkit
