// The program's binding of the real libpingrel.so.
#include "shell/core/statistics_library.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "foundation/UGlobal.h"
#include "pingrel/mac/mac_address.h"
#include "pingrel/report_server.h"

namespace slabkit {
namespace {

// A missing file and a file that is not a loadable library both give a null FSendData. The two
// send calls take that null and return without sending, so callers need no check of their own.
TEST(StatisticsLibraryTest, AbsentOrUnusableLibrarySkipsReportsSilently) {
    char folder[] = "/tmp/slabkit-pingrel-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = std::string(folder) + "/";
    EXPECT_EQ(LoadStatisticsLibrary(dir), nullptr);  // no file at all
    std::ofstream(dir + kStatisticsLibraryFileName) << "not a library";
    EXPECT_EQ(LoadStatisticsLibrary(dir), nullptr);
    SendStatistics(nullptr, "http://127.0.0.1:1/ignored");  // does nothing
    SendOpenReport(nullptr, DefaultRemoteServices(), "");
    std::remove((dir + kStatisticsLibraryFileName).c_str());
    rmdir(folder);
}

TEST(StatisticsLibraryTest, OpenReportReachesTheLogHostThroughTheLibrary) {
    test::ReportServer server;
    ASSERT_TRUE(server.Running());
    // Loads the library built into the binary folder; the result is the function the send calls go
    // through.
    FSendData sendData = LoadStatisticsLibrary(std::string(SLABKIT_BIN_DIR) + "/");
    ASSERT_NE(sendData, nullptr);
    FRemoteServices services = DefaultRemoteServices();
    services.logHost = server.HostAndPort();
    // The open report goes to the log host, which here points at the local server. Its mac, user
    // and version values come from GetMacAddress, GetAppId and GetProgramVersion, as the expected
    // path below shows.
    SendOpenReport(sendData, services, "101");
    SendStatistics(sendData, server.Url("/count/downcount.php?id=57&ch=1"));
    ASSERT_TRUE(server.WaitForRequests(2));
    std::vector<std::string> requests = server.Requests();
    // The two requests are sorted before comparing, because the order in which the server receives
    // them is not fixed.
    std::sort(requests.begin(), requests.end());
    const std::string open = "/url?action=open&type=1&mac=" + GetMacAddress() + "&u=" + GetAppId() +
                             "&cr=101&v=" + GetProgramVersion();
    EXPECT_EQ(requests, (std::vector<std::string>{"/count/downcount.php?id=57&ch=1", open}));
}

}  // namespace
}  // namespace slabkit
