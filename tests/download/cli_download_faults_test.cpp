// slabkit-cli download / resume against servers that misbehave on purpose (the
// loopback test server, a private nginx) and local trouble (a folder in the way, a
// full disk, a locked database, a second process): it must never claim a file it does
// not have, and must say why it stopped.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unordered_map>

#include "cli_process.h"
#include "download/file_download_helper.h"
#include "nginx_server.h"
#include "support/eventually.h"
#include "support/read_file.h"
#include "support/temp_folder.h"
#include "test_server.h"

namespace slabkit {
namespace {

using namespace std::chrono_literals;
using test::CliProcess;
using test::Content;
using test::RunCli;
using testing::ReadFile;

// Returns the file's size in bytes, or 0 when stat fails (for instance when the file does not
// exist yet), so callers treat a missing file the same as an empty one.
uint64_t SizeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// Waits until `path` holds some bytes (a download is under way).
bool WaitForBytes(const std::string& path) {
    // Uses Eventually's default budget and returns false if no byte appeared in that time; callers
    // wrap it in ASSERT_TRUE so the test stops there.
    return testing::Eventually([&] { return SizeOf(path) > 0; });
}

// Overlapping matches are counted, because each new search starts one past the previous match: in
// "aaa", "aa" is found twice.
size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// One loopback test server is shared by the whole suite, and each test gets its own temporary
// folder, which holds the task database, the download directory and the captured output of each
// CLI run.
class CliDownloadFaults : public ::testing::Test {
  protected:
    // The server is created before the first test and deleted after the last, so data names set by
    // one test stay registered for the rest of the suite; each test here uses its own names.
    static void SetUpTestSuite() { server_ = new test::TestServer(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        // The skip comes before the server check, so a build without the CLI skips these tests
        // even when the server is not running.
        if (!test::CliBuilt()) GTEST_SKIP() << "slabkit-cli not built";
        ASSERT_TRUE(server_->Running());
    }
    const test::TestServer& Server() { return *server_; }

    // download URL with the test's own store and folder, then `extra`.
    std::vector<std::string> Download(const std::string& url, std::vector<std::string> extra = {}) {
        // Arguments come in the order command, URL, extra options, then the common ones;
        // Download(u, {"--id", "5"}) gives download u --id 5 --db <folder>download.db --dir
        // <folder>.
        std::vector<std::string> args = {"download", url};
        args.insert(args.end(), extra.begin(), extra.end());
        for (const std::string& common : {std::string("--db"), Db(), std::string("--dir"), Dir()}) {
            args.push_back(common);
        }
        return args;
    }
    // The id is passed as text, so a test can hand the CLI malformed ids.
    std::vector<std::string> Resume(const std::string& id) {
        return {"resume", id, "--db", Db(), "--dir", Dir()};
    }
    // folder.Path() is used with names appended directly, so it ends in a path separator.
    std::string Db() const { return folder.Path() + "download.db"; }
    // Being virtual, a derived fixture can give another directory; Download, Resume and the
    // expected resume hint all pick it up.
    virtual std::string Dir() const { return folder.Path(); }
    // Opens the store afresh, so it sees what the CLI process wrote, and scans every task for
    // `id`; when none matches, a default-constructed row is returned.
    TFileDownLoadData Row(int64_t id) {
        TFileDownLoadHelper store(Db());
        std::vector<TFileDownLoadData> tasks;
        store.LoadTasks(tasks);
        for (const TFileDownLoadData& task : tasks) {
            if (task.ID == id) return task;
        }
        return {};
    }

    // Each CliProcess writes its .out and .err capture files into this folder.
    testing::TempFolder folder;

  private:
    static test::TestServer* server_;
};

test::TestServer* CliDownloadFaults::server_ = nullptr;

TEST_F(CliDownloadFaults, CompressibleTextFromAGzipServerIsStoredByteIdentical) {
    // With gzip_min_length 20, nginx compresses any plain-text response of 20 bytes or more, which
    // includes this file.
    test::NginxServer nginx("gzip on; gzip_types text/plain; gzip_min_length 20;");
    if (!nginx.Running()) GTEST_SKIP() << "nginx not available: " << nginx.ErrorLog();
    std::string text;
    // Numbered lines are appended until there are at least 340001 bytes, then the text is cut to
    // exactly that length, so the last line ends mid-way.
    for (int line = 0; text.size() < 340001; ++line) {
        text += "line " + std::to_string(line) + " of a firmware change log\n";
    }
    text.resize(340001);
    // Written into nginx's root, so the file is served at /notes.txt.
    std::ofstream(nginx.Root() + "notes.txt", std::ios::binary) << text;
    // The server does compress for a client that accepts gzip.
    TWinHTTPLib browser;
    // This separate request checks that the server really answers with Content-Encoding gzip;
    // without it, the byte comparison below would say nothing about decompression.
    ASSERT_TRUE(browser.Request(nginx.Url("/notes.txt")));
    ASSERT_EQ(browser.ContentEncoding, "gzip");

    // With --id 5 and no category, the file is stored as APK/0-5_notes.txt, and that full path
    // plus a newline is all the CLI prints on stdout.
    test::CliRun run = RunCli(Download(nginx.Url("/notes.txt"), {"--id", "5"}), folder.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, folder.Path() + "APK/0-5_notes.txt\n");
    // EXPECT_TRUE on == rather than EXPECT_EQ, so a failure does not print two 340 KB strings.
    EXPECT_TRUE(ReadFile(folder.Path() + "APK/0-5_notes.txt") == text);
}

TEST_F(CliDownloadFaults, AReusedIdIsRefusedAndTheNewUrlNeverFetched) {
    // The two resources differ in size and seed, so their contents cannot be mistaken for each
    // other.
    Server().Set("first", "size=20000&seed=51");
    Server().Set("second", "size=30000&seed=52");
    test::CliRun run = RunCli(Download(Server().Url("/data/first"), {"--id", "42"}), folder.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;

    run = RunCli(Download(Server().Url("/data/second"), {"--id", "42"}), folder.Path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");  // no file is claimed
    EXPECT_NE(run.err.find("task 42"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(Server().Url("/data/first")), std::string::npos) << run.err;
    // An empty log means the server never got a request for the second URL.
    EXPECT_EQ(Server().Log("second"), "");
    // The file fetched by the first run stays as it was.
    EXPECT_EQ(ReadFile(folder.Path() + "APK/0-42_first"), Content(0, 20000, 51));
}

// Automatic IDs must keep apart URLs that a hash of the text alone would confuse:
// these two agree in their FNV-1a hash modulo 1,000,000.
TEST_F(CliDownloadFaults, UrlsWithoutIdGetATaskEach) {
    // 64-bit FNV-1a over the URL's bytes, reduced modulo 1,000,000, as the comment above
    // describes.
    auto hash = [](const std::string& url) {
        uint64_t h = 1469598103934665603ull;
        for (unsigned char c : url) h = (h ^ c) * 1099511628211ull;
        return h % 1000000;
    };
    std::unordered_map<uint64_t, std::string> seen;
    std::string first, second;
    // Tries names c0, c1, … until two URLs fall into the same bucket: emplace then fails, and `at`
    // points to the earlier name. If no pair turns up within 100000 names, the assertion below
    // fails.
    for (int i = 0; i < 100000 && second.empty(); ++i) {
        std::string name = "c" + std::to_string(i);
        auto [at, added] = seen.emplace(hash(Server().Url("/data/" + name)), name);
        if (!added) {
            first = at->second;
            second = name;
        }
    }
    ASSERT_FALSE(second.empty());
    Server().Set(first, "size=12000&seed=61");
    Server().Set(second, "size=13000&seed=62");

    // No --id is given, so the CLI chooses the task id itself.
    test::CliRun one = RunCli(Download(Server().Url("/data/" + first)), folder.Path());
    ASSERT_EQ(one.exitCode, 0) << one.err;
    test::CliRun two = RunCli(Download(Server().Url("/data/" + second)), folder.Path());
    ASSERT_EQ(two.exitCode, 0) << two.err;
    // Different printed paths show that the two URLs got separate tasks.
    ASSERT_NE(one.out, two.out);
    // stdout ends in a newline; substr drops it to get the file path.
    EXPECT_EQ(ReadFile(one.out.substr(0, one.out.size() - 1)), Content(0, 12000, 61));
    EXPECT_EQ(ReadFile(two.out.substr(0, two.out.size() - 1)), Content(0, 13000, 62));
    // The same command again finds its own task.
    test::CliRun again = RunCli(Download(Server().Url("/data/" + first)), folder.Path());
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.out, one.out);
}

TEST_F(CliDownloadFaults, PermanentFailuresEndNamingTheReason) {
    struct Case {
        std::string url;
        const char* reason;  // in the output
        size_t attempts;     // failed attempts shown
    } cases[] = {
        {Server().Url("/status/404"), "404 Not Found", 3},
        {Server().Url("/redirect?code=301&to=/status/404"), "404 Not Found", 3},
        {Server().Url("/status/403"), "403 Forbidden", 3},
        {Server().Url("/loop"), "redirect", 1},
        {Server().TlsUrl("/data/none"), "SSL certificate problem", 1},
    };
    // The id is incremented before use, so the cases run as tasks 21 to 25, and Row(id) reads the
    // task of the case just run.
    int id = 20;
    for (const Case& c : cases) {
        if (c.url.rfind("https://127.0.0.1:0/", 0) == 0) continue;  // no TLS in this Python
        test::CliRun run =
            RunCli(Download(c.url, {"--id", std::to_string(++id)}), folder.Path(), 20s);
        EXPECT_EQ(run.exitCode, 1) << c.url << "\n" << run.err;
        EXPECT_LT(run.took, 10s) << c.url;
        EXPECT_EQ(run.out, "") << c.url;
        // One line per failed attempt, and the closing line.
        EXPECT_EQ(Count(run.err, c.reason), c.attempts + 1) << c.url << "\n" << run.err;
        EXPECT_NE(Row(id).DownLoadStatus, 2) << c.url;
    }
}

TEST_F(CliDownloadFaults, ASecondProcessOnTheTaskIsRefusedAndTheFirstFinishesIntact) {
    // At rate=1000000, the 3,000,000 bytes take about three seconds, long enough for both refused
    // runs to finish while the first process is still downloading.
    const uint64_t size = 3000000;  // three seconds at the rate below
    Server().Set("shared", "size=" + std::to_string(size) + "&seed=53&etag=%22s%22&rate=1000000");
    CliProcess first(Download(Server().Url("/data/shared"), {"--id", "7"}), folder.Path(), "first");
    ASSERT_TRUE(first.Started());
    // The .td file holds the partial download; waiting for its first bytes makes sure the first
    // process has the task before the others try.
    ASSERT_TRUE(WaitForBytes(folder.Path() + "APK/0-7_shared.td"));

    // Both a repeated download and a resume of task 7 must be refused.
    for (const auto& args : {Download(Server().Url("/data/shared"), {"--id", "7"}), Resume("7")}) {
        test::CliRun second = RunCli(args, folder.Path(), 20s);
        EXPECT_EQ(second.exitCode, 1) << args[0] << "\n" << second.err;
        // Under 5 s shows the refusal is immediate, not a wait for the first process to finish.
        EXPECT_LT(second.took, 5s) << args[0];
        EXPECT_NE(second.err.find("task 7 is being downloaded by another process"),
                  std::string::npos)
            << second.err;
    }
    ASSERT_EQ(first.Wait(60s), 0) << first.Err();
    // The first process's file is complete and byte-identical despite the two refused runs.
    EXPECT_TRUE(ReadFile(folder.Path() + "APK/0-7_shared") == Content(0, size, 53));
}

TEST_F(CliDownloadFaults, AFolderInTheWayOfTheFinalNameKeepsTheDataAndFails) {
    Server().Set("blocked", "size=50000&seed=54");
    std::string finalPath = folder.Path() + "APK/0-8_blocked";
    // A non-empty directory at the final name stands in the way of the finished .td file being
    // given that name.
    std::filesystem::create_directories(finalPath);
    folder.Write("APK/0-8_blocked/inside", "x");
    test::CliRun run =
        RunCli(Download(Server().Url("/data/blocked"), {"--id", "8"}), folder.Path());
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(finalPath), std::string::npos) << run.err;
    // All 50000 bytes remain in the .td file.
    EXPECT_EQ(ReadFile(finalPath + ".td"), Content(0, 50000, 54));
    TFileDownLoadData row = Row(8);
    // The task keeps the .td file's path, relative to the download directory, and status 0.
    EXPECT_EQ(row.LocalFile, "APK/0-8_blocked.td");
    EXPECT_EQ(row.DownLoadStatus, 0);
}

// A small tmpfs stands for a full disk.
TEST_F(CliDownloadFaults, AFullDiskEndsTheDownloadWithTheReason) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    std::string small = folder.Path() + "small";
    std::filesystem::create_directories(small);
    // A 256 KiB tmpfs against a 2,000,000-byte file, so writes fail long before the end.
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=256k") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    struct Unmount {
        std::string path;
        // MNT_DETACH unmounts even if files on the tmpfs are still open; the destructor runs
        // whenever the test returns after the mount.
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{small};
    Server().Set("large", "size=2000000&seed=55");
    // Built by hand because --dir points to the tmpfs, while --db stays in the test folder, so the
    // store can still be written and Row can read it.
    std::vector<std::string> args = {
        "download", Server().Url("/data/large"), "--id", "9", "--db", Db(), "--dir", small + "/"};
    test::CliRun run = RunCli(args, folder.Path(), 20s);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.out, "");
    // The expected text is the CLI's own out-of-space message.
    EXPECT_NE(run.err.find("磁盘空间不足"), std::string::npos) << run.err;
    EXPECT_NE(Row(9).DownLoadStatus, 2);
}

TEST_F(CliDownloadFaults, ALockedDatabaseIsNamedAsSuch) {
    { TFileDownLoadHelper create(Db()); }
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(Db().c_str(), &holder), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock, and the open transaction with its INSERT holds it for
    // the whole CLI run.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE; INSERT INTO Task(ID) VALUES(999)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    Server().Set("locked", "size=1000&seed=56");
    test::CliRun run =
        RunCli(Download(Server().Url("/data/locked"), {"--id", "10"}), folder.Path(), 30s);
    // Rolled back only after the CLI has ended, so row 999 is never kept.
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find(Db()), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("database is locked"), std::string::npos) << run.err;
    // The lock is reported before any request reaches the server.
    EXPECT_EQ(Server().Log("locked"), "");
}

TEST_F(CliDownloadFaults, ResumeReportsAFinishedTaskAndRefusesABadId) {
    Server().Set("finished", "size=8000&seed=57");
    test::CliRun run =
        RunCli(Download(Server().Url("/data/finished"), {"--id", "11"}), folder.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // stderr is a file here, not a terminal, so it must hold no carriage returns.
    EXPECT_EQ(run.err.find('\r'), std::string::npos);  // no progress redraws into a file
    // A snapshot of the server's log, compared again after the resume.
    std::string log = Server().Log("finished");

    run = RunCli(Resume("11"), folder.Path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, folder.Path() + "APK/0-11_finished\n");
    EXPECT_EQ(Server().Log("finished"), log);  // nothing fetched again

    // Trailing letters, an empty id, a lone dash and exponent notation must each give exit code 2,
    // not the 1 used for failed downloads.
    for (const char* bad : {"18abc", "", "-", "1e3"}) {
        EXPECT_EQ(RunCli(Resume(bad), folder.Path()).exitCode, 2) << bad;
    }
}

TEST_F(CliDownloadFaults, InterruptedDownloadsExitBySignalAndHintTheirOptions) {
    struct Case {
        int signal;
        int exitCode;
    } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
    // The cases run as tasks 31 and 32, with data names stopped31 and stopped32.
    int id = 30;
    for (const Case& c : cases) {
        std::string name = "stopped" + std::to_string(++id);
        // slow=1 keeps the transfer running long enough to be interrupted after the first bytes.
        Server().Set(name, "size=100000&seed=58&slow=1");
        CliProcess process(Download(Server().Url("/data/" + name), {"--id", std::to_string(id)}),
                           folder.Path(), name);
        ASSERT_TRUE(
            WaitForBytes(folder.Path() + "APK/0-" + std::to_string(id) + "_" + name + ".td"));
        process.Signal(c.signal);
        EXPECT_EQ(process.Wait(10s), c.exitCode);
        // The hint must repeat the exact --db and --dir that this run used.
        EXPECT_NE(process.Err().find("slabkit-cli resume " + std::to_string(id) + " --db " + Db() +
                                     " --dir " + Dir()),
                  std::string::npos)
            << process.Err();
    }
}

}  // namespace
}  // namespace slabkit
