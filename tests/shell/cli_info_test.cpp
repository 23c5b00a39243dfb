#include <gtest/gtest.h>

#include <fstream>

#include "foundation/command_runner.h"
#include "foundation/temp_folder.h"

namespace slabkit {
namespace {

const std::string kCli = SLABKIT_BIN_DIR "/slabkit-cli";

TEST(CliInfo, PrintsSerialAndModelOfTheSimulatedTablet) {
    testing::TempFolder dir;
    const std::string state = dir.Path() + "tablet";
    RunCommandToEnd(Command{"bash", SLABKIT_SOURCE_DIR "/tools/simulator/make-demo-state.sh", state});
    EXPECT_EQ(RunCommandToEnd(Command{kCli, "--simulator", state, "info"}),
              " serial: 20120611RK29A0B1\nmodel: 晴川 T9 平板\n");

    std::ofstream(state + "/mode") << "loader\n";
    const std::string absent = RunCommandToEnd(Command{kCli, "--simulator", state, "info"});
    EXPECT_NE(absent.find("no tablet found"), std::string::npos) << absent;
}

}  // namespace
}  // namespace slabkit
