// adb's answers to one install and one pull, as old and newer clients print them.
#include "apk/adb_answers.h"

#include <gtest/gtest.h>

namespace slabkit {
namespace {

// One row: adb's raw output, the expected verdict, and the expected reason (empty when the install
// succeeded).
struct AnswerCase {
    const char* output;
    bool ok;
    const char* reason;
};

TEST(ReadInstallAnswer, JudgesWhatAdbPrinted) {
    // The rows pin these rules. A "Success" line means success. A bracket after "Failure" gives
    // its whole content as the reason; a bare "Failure" gives that word. Leading "error: " and
    // "adb: error: " are removed. Other complaints keep their first line only. Empty or blank-only
    // output gives the fixed no-answer reason.
    const AnswerCase cases[] = {
        // old client: rate line, the pushed path, then the package manager's word
        {"1234 KB/s (5678 bytes in 0.004s)\r\n\tpkg: /data/local/tmp/a.apk\r\nSuccess\r\n", true,
         ""},
        {"Performing Streamed Install\nSuccess\n", true, ""},
        {"12 KB/s (30 bytes in 0.002s)\r\n\tpkg: /data/local/tmp/broken.apk\r\n"
         "Failure [INSTALL_FAILED_INVALID_APK]\r\n",
         false, "INSTALL_FAILED_INVALID_APK"},
        {"\tpkg: /data/local/tmp/big.apk\r\nFailure [INSTALL_FAILED_INSUFFICIENT_STORAGE]\r\n",
         false, "INSTALL_FAILED_INSUFFICIENT_STORAGE"},
        {"Failure [INSTALL_FAILED_ALREADY_EXISTS]", false, "INSTALL_FAILED_ALREADY_EXISTS"},
        // newer client: the code and its explanation in one bracket
        {"adb: failed to install x.apk: Failure [INSTALL_FAILED_OLDER_SDK: Requires newer sdk]\n",
         false, "INSTALL_FAILED_OLDER_SDK: Requires newer sdk"},
        {"Failure\r\n", false, "Failure"},
        {"error: device not found\r\n", false, "device not found"},
        {"error: no devices/emulators found\r\n", false, "no devices/emulators found"},
        {"adb: error: failed to get feature set: no devices/emulators found\n", false,
         "failed to get feature set: no devices/emulators found"},
        {"error: insufficient permissions for device\r\n", false,
         "insufficient permissions for device"},
        {"failed to copy 'a.apk' to '/data/local/tmp/a.apk': No space left on device\r\n"
         "rm failed for /data/local/tmp/a.apk, No such file or directory\r\n",
         false, "failed to copy 'a.apk' to '/data/local/tmp/a.apk': No space left on device"},
        {"can't find 'gone.apk' to install\r\n", false, "can't find 'gone.apk' to install"},
        {"- waiting for device -\r\n", false, "- waiting for device -"},
        {"", false, "adb 没有应答"},
        {"\r\n\r\n", false, "adb 没有应答"},
        // a package named like a verdict is not one
        {"\tpkg: /data/local/tmp/Failure.apk\r\nSuccess\r\n", true, ""},
    };
    // Streaming the output after each expectation makes a failing row identify itself in the log.
    for (const AnswerCase& c : cases) {
        const TAdbAnswer answer = ReadInstallAnswer(c.output);
        EXPECT_EQ(answer.ok, c.ok) << c.output;
        EXPECT_EQ(answer.reason, c.reason) << c.output;
    }
}

// A pull is good only when the file was saved and adb printed no complaint. A complaint's text
// wins as the reason even when a partial file exists. A clean rate line with no file gives the
// fixed no-file reason.
TEST(ReadPullAnswer, NeedsTheFileAndNoComplaint) {
    struct PullCase {
        const char* output;
        bool saved;
        bool ok;
        const char* reason;
    };
    const PullCase cases[] = {
        {"1234 KB/s (5678 bytes in 0.004s)\r\n", true, true, ""},
        {"/data/app/failed-1.apk: 1 file pulled, 0 skipped. 2.1 MB/s (5678 bytes in 0.003s)\n",
         true, true, ""},
        {"remote object '/data/app/a-1.apk' does not exist\r\n", false, false,
         "remote object '/data/app/a-1.apk' does not exist"},
        {"cannot create 'out/a-1.apk': Permission denied\r\n", false, false,
         "cannot create 'out/a-1.apk': Permission denied"},
        {"error: device not found\r\n", false, false, "device not found"},
        // a partial file is no backup when adb complained
        {"failed to copy '/data/app/a-1.apk' to 'out/a-1.apk': Connection reset\r\n", true, false,
         "failed to copy '/data/app/a-1.apk' to 'out/a-1.apk': Connection reset"},
        {"", false, false, "adb 没有应答"},
        {"1234 KB/s (5678 bytes in 0.004s)\r\n", false, false, "没有得到文件"},
    };
    for (const PullCase& c : cases) {
        const TAdbAnswer answer = ReadPullAnswer(c.output, c.saved);
        EXPECT_EQ(answer.ok, c.ok) << c.output;
        EXPECT_EQ(answer.reason, c.reason) << c.output;
    }
}

TEST(ReadPushAnswer, NeedsAdbsSummaryAndNoComplaint) {
    struct PushCase {
        const char* output;
        bool ok;
        const char* reason;
    };
    // Every push output starts with a space, so the reader must skip leading blanks. Only the
    // "adb: error: " and "error: " prefixes are removed: "adb: unrecognized option" keeps its
    // prefix. A lone space counts as no answer, and unknown text fails with that line as its
    // reason.
    const PushCase cases[] = {
        {" 1234 KB/s (5678 bytes in 0.004s)\r\n", true, ""},
        {" failed.txt: 1 file pushed, 0 skipped. 2.1 MB/s (5678 bytes in 0.003s)\n", true, ""},
        {" failed to copy 'a.txt' to '/proc/a.txt': Read-only file system\r\n", false,
         "failed to copy 'a.txt' to '/proc/a.txt': Read-only file system"},
        {" adb: error: cannot stat 'gone.txt': No such file or directory\n", false,
         "cannot stat 'gone.txt': No such file or directory"},
        {" adb: unrecognized option '-dash.txt'\n", false, "adb: unrecognized option '-dash.txt'"},
        {" error: device offline\r\n", false, "device offline"},
        {" ", false, "adb 没有应答"},
        {" something else entirely\n", false, "something else entirely"},
    };
    // Push takes only the output; unlike pull there is no saved-file flag.
    for (const PushCase& c : cases) {
        const TAdbAnswer answer = ReadPushAnswer(c.output);
        EXPECT_EQ(answer.ok, c.ok) << c.output;
        EXPECT_EQ(answer.reason, c.reason) << c.output;
    }
}

}  // namespace
}  // namespace slabkit
