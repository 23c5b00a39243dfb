#include <gtest/gtest.h>

#include <fstream>

#include "foundation/command_runner.h"
#include "support/demo_tablet.h"
#include "support/eventually.h"

namespace slabkit {
namespace {

const std::string kCli = SLABKIT_BIN_DIR "/slabkit-cli";

class CliOnSimulator : public ::testing::Test {
  protected:
    void SetMode(const std::string& mode) { std::ofstream(state + "/mode") << mode << "\n"; }
    // Standard output and error of one slabkit-cli run.
    std::string Run(const std::string& command) {
        return RunCommandToEnd(Command{kCli, "--simulator", state, command});
    }

    // The mode file's word, once it is `expected` or when the wait runs out: adb requests
    // run on after the command returns.
    std::string WaitForMode(const std::string& expected) {
        std::string mode;
        testing::Eventually([&] {
            mode.clear();
            std::ifstream(state + "/mode") >> mode;
            return mode == expected;
        });
        return mode;
    }

    // slabkit-cli is told the state folder; the environment stays as it is.
    testing::DemoTablet tablet{testing::DemoTablet::Environment::Leave};
    const std::string state = tablet.State();
};

TEST_F(CliOnSimulator, InfoShowsTheDevicePageFields) {
    const std::string out = Run("info");
    for (const char* line :
         {"state: normal\n", "serial: 20120611RK29A0B1\n", "model: 晴川 T9 平板\n",
          "android: 4.0.3\n", "product version: 1.0.3\n",
          "build date: 2012-06-11 03:06:00 UTC (1339383960)\n", "cpu: RK29board\n",
          "bogomips: 1199.30\n"}) {
        EXPECT_NE(out.find(line), std::string::npos) << line << " missing from:\n" << out;
    }
    EXPECT_NE(out.find("kernel: Linux version 2.6.32.27"), std::string::npos) << out;
}

TEST_F(CliOnSimulator, InfoAndDevicesInEveryOtherMode) {
    struct Case {
        const char* mode;
        const char* info;     // expected in the output of info
        const char* devices;  // expected in the output of devices
    };
    const Case cases[] = {
        {"normal", "serial: 20120611RK29A0B1", "state: normal"},
        {"loader", "state: loader", "2207 290A NeedsDriver=no"},
        {"noaccess", "state: needs access", "NeedsDriver=yes"},
        {"absent", "未找到任何设备，请重试！", "USB devices: 0"},
        {"maskrom", "平板处于掩码(MASKROM)模式，无法直接刷机", "bcdUSB=0200 MaskRom=yes"},
    };
    for (const Case& c : cases) {
        SetMode(c.mode);
        const std::string info = Run("info");
        EXPECT_NE(info.find(c.info), std::string::npos) << c.mode << ":\n" << info;
        const std::string devices = Run("devices");
        EXPECT_NE(devices.find(c.devices), std::string::npos) << c.mode << ":\n" << devices;
        const std::string state = c.mode == std::string("noaccess")  ? "needs access"
                                  : c.mode == std::string("maskrom") ? "mask rom"
                                                                     : c.mode;
        EXPECT_NE(devices.find("state: " + state + "\n"), std::string::npos) << c.mode << ":\n"
                                                                             << devices;
    }
}

// The tablet in its boot ROM is named at once, and nothing asks adb to reboot it.
TEST_F(CliOnSimulator, DevicesNamesAMaskRomTabletAndFlashRefusesIt) {
    SetMode("maskrom");
    const std::string devices = Run("devices");
    EXPECT_NE(devices.find("  * 2207 290A "), std::string::npos) << devices;
    EXPECT_NE(devices.find("state: mask rom\nnote: 平板处于掩码(MASKROM)模式，无法直接刷机\n"),
              std::string::npos)
        << devices;
    // The tablet is refused before the package is read past its type.
    std::ofstream(state + "/rom.img") << "RKFW" << std::string(60, '\0');
    const std::string flash =
        RunCommandToEnd(Command{kCli, "--simulator", state, "flash", state + "/rom.img"});
    // It names the way that works: revive.
    EXPECT_NE(flash.find("平板处于掩码(MASKROM)模式，无法直接刷机"), std::string::npos) << flash;
    EXPECT_NE(flash.find("slabkit-cli revive PACKAGE"), std::string::npos) << flash;
    std::ifstream log(state + "/adb.log");
    const std::string calls(std::istreambuf_iterator<char>(log), {});
    EXPECT_EQ(calls.find("reboot"), std::string::npos) << calls;
}

// A phone beside the tablet is listed, but only the tablet is marked.
TEST_F(CliOnSimulator, DevicesMarksTheTabletAndNotAPhoneBesideIt) {
    std::ofstream(state + "/usb", std::ios::app) << "phone=18d1:4ee2 PHONE0001\n";
    const std::string devices = Run("devices");
    EXPECT_NE(devices.find("  * 2207 0010 "), std::string::npos) << devices;
    EXPECT_NE(devices.find("    18D1 4EE2 "), std::string::npos) << devices;
    EXPECT_NE(devices.find("Serial=PHONE0001"), std::string::npos) << devices;
    EXPECT_NE(devices.find("adb devices: 2, serial: 20120611RK29A0B1\n"), std::string::npos)
        << devices;
    EXPECT_NE(Run("info").find("model: 晴川 T9 平板\n"), std::string::npos);
}

TEST_F(CliOnSimulator, RebootIntoTheLoaderAndResetBack) {
    EXPECT_NE(Run("reboot").find("reboot (normal) requested"), std::string::npos);
    RunCommandToEnd(Command{kCli, "--simulator", state, "reboot", "loader"});
    EXPECT_EQ(WaitForMode("loader"), "loader");
    EXPECT_NE(Run("loader-reset").find("reset sent"), std::string::npos);
    EXPECT_EQ(WaitForMode("normal"), "normal");
    SetMode("absent");
    EXPECT_NE(Run("loader-reset").find("未找到任何设备，请重试！"), std::string::npos);
}

}  // namespace
}  // namespace slabkit
