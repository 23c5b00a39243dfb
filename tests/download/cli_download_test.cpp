// slabkit-cli download against the loopback server, killed with SIGKILL at random
// points and resumed, while the server also drops the connection now and then.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "download/file_download_helper.h"
#include "support/eventually.h"
#include "support/temp_folder.h"
#include "test_server.h"

namespace slabkit {
namespace {

using namespace std::chrono_literals;

// Returns the file's size, or 0 when stat fails, so a missing file counts as empty.
uint64_t FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// posix_spawn does not search PATH, so args[0] must be a path; stdout and stderr go to /dev/null,
// and -1 is returned when the spawn fails.
pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

TEST(CliDownload, KilledAndResumedEndsByteIdenticalAndTheStoreAgrees) {
    std::string cli = std::string(SLABKIT_BIN_DIR) + "/slabkit-cli";
    if (FileSize(cli) == 0) GTEST_SKIP() << "slabkit-cli not built";
    test::TestServer server;
    ASSERT_TRUE(server.Running());
    testing::TempFolder folder;
    const uint64_t size = 6000000;
    server.Set("big", "size=" + std::to_string(size) +
                          "&seed=41&etag=%22b%22&rate=6000000&drops=700000,900000,500000,1100000");
    std::string db = folder.Path() + "download.db";
    std::vector<std::string> download = {
        cli,     "download",   server.Url("/data/big"), "--category", "1", "--id", "77", "--db", db,
        "--dir", folder.Path()};
    // 1000077 is the store's id for --category 1 --id 77, as the task check at the end confirms.
    std::vector<std::string> resume = {cli, "resume", "1000077",    "--db",
                                       db,  "--dir",  folder.Path()};
    // With category 1, files go under ROM/ with the prefix 1-.
    const std::string td = folder.Path() + "ROM/1-77_big.td";

    // The fixed seed makes the kill points the same on every run.
    std::mt19937 random(11);
    uint64_t killAt = 0;
    for (int kill = 0; kill < 6; ++kill) {
        // killAt grows by 200,000 to 800,000 bytes each round, so it reaches at most 4,800,000
        // after six rounds, below the 6,000,000-byte size.
        killAt += std::uniform_int_distribution<uint64_t>(200000, 800000)(random);
        pid_t pid = Spawn(kill == 0 ? download : resume);
        ASSERT_GT(pid, 0);
        // The result of Eventually is ignored; the assertions after the kill catch a run that made
        // no progress.
        testing::Eventually([&] { return FileSize(td) >= killAt; }, 60s);
        ::kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        ASSERT_GE(FileSize(td), killAt) << "no progress before kill " << kill;
        // If the file were finished before the kill, the later resumes would not be tested.
        ASSERT_LT(FileSize(td), size) << "finished before kill " << kill;
    }
    pid_t pid = Spawn(resume);
    int status = -1;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::string finalPath = folder.Path() + "ROM/1-77_big";
    std::ifstream in(finalPath, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(data.size(), size);
    // EXPECT_TRUE on == avoids printing 6 MB on a failure.
    EXPECT_TRUE(data == test::Content(0, size, 41));

    TFileDownLoadHelper store(db);
    std::vector<TFileDownLoadData> tasks;
    store.LoadTasks(tasks);
    // Seven runs against one task must leave exactly one row.
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].ID, 1000077);
    EXPECT_EQ(tasks[0].LocalFile, "ROM/1-77_big");
    EXPECT_EQ(tasks[0].DownLoadStatus, 2);
    EXPECT_EQ(tasks[0].StartRange, 0);
    EXPECT_EQ(tasks[0].FileSize, static_cast<int64_t>(size));
}

}  // namespace
}  // namespace slabkit
