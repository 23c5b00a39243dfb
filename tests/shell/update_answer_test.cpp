/*
 * Checks how a yes answer to the update prompt becomes one step. The updater kind runs the updater
 * file from the given folder and closes the program, but opens the website home and keeps running
 * when that file is missing. The site kind opens the given page and closes. Any other kind gives
 * an empty step, and CarryOutUpdateStep reports false for it.
 */
#include "shell/core/update_answer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace slabkit {
namespace {

TEST(UpdateAnswerTest, YesLeadsToTheUpdaterTheWebsiteOrTheDownloadPage) {
    char folder[] = "/tmp/slabkit-updater-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = std::string(folder) + "/";
    FRemoteServices services = DefaultRemoteServices();
    services.websiteHost = "www.test";

    // No updater next to the program: the website opens and the program keeps running.
    FUpdateStep step = DecideUpdateStep({kUpdateByUpdater, ""}, services, dir);
    EXPECT_EQ(step, (FUpdateStep{FUpdateAction::kOpenWebsite, "http://www.test/"}));
    EXPECT_FALSE(step.Closes());

    // Only the file's presence is checked; its content here is just a shell script header.
    std::ofstream(dir + kUpdaterFileName) << "#!/bin/sh\n";
    step = DecideUpdateStep({kUpdateByUpdater, ""}, services, dir);
    EXPECT_EQ(step, (FUpdateStep{FUpdateAction::kRunUpdaterAndClose, dir + kUpdaterFileName}));
    EXPECT_TRUE(step.Closes());

    step = DecideUpdateStep({kUpdateBySite, "http://dl.test/p"}, services, dir);
    EXPECT_EQ(step, (FUpdateStep{FUpdateAction::kOpenDownloadPageAndClose, "http://dl.test/p"}));
    EXPECT_TRUE(step.Closes());

    EXPECT_EQ(DecideUpdateStep({7, "x"}, services, dir), FUpdateStep{});
    EXPECT_FALSE(CarryOutUpdateStep(FUpdateStep{}));
    std::remove((dir + kUpdaterFileName).c_str());
    rmdir(folder);
}

}  // namespace
}  // namespace slabkit
