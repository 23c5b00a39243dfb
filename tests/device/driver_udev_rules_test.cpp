// The root side of driver installation: placing the tablet udev rules file, the rules
// the installer carries, and the shipped rules file itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "device/helper/tablet_udev_rules.h"
#include "device/udev_rules_install.h"
#include "foundation/UGlobal.h"
#include "foundation/command_runner.h"
#include "sim_folder.h"
#include "support/read_file.h"

namespace slabkit {
namespace {

namespace fs = std::filesystem;
using testing::SimFolder;

class UdevRulesInstall : public ::testing::Test {
  protected:
    UdevRulesInstall() { fs::create_directories(target.File("rules.d")); }
    std::string TargetFolder() const { return target.File("rules.d"); }
    std::string TargetFile() const { return TargetFolder() + "/" + kUdevRulesFileName; }
    size_t EntriesInTarget() const {
        return static_cast<size_t>(
            std::distance(fs::directory_iterator(TargetFolder()), fs::directory_iterator()));
    }

    static constexpr char kRules[] =
        "SUBSYSTEM==\"usb\", ATTR{idVendor}==\"2207\", TAG+=\"uaccess\"\n";
    SimFolder target;
};

TEST_F(UdevRulesInstall, WritesTheRulesReadableByAllAndReplacesAnOlderFile) {
    target.Write("rules.d/" + std::string(kUdevRulesFileName),
                 "# an older version, longer than the new one\n");
    ASSERT_TRUE(InstallUdevRules(kRules, TargetFolder()));
    EXPECT_EQ(target.Read("rules.d/" + std::string(kUdevRulesFileName)), kRules);
    struct stat info {};
    ASSERT_EQ(::stat(TargetFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(EntriesInTarget(), 1u);  // no temporary file left
}

TEST_F(UdevRulesInstall, ReplacesALinkInsteadOfWritingThroughIt) {
    // Run as root: a link planted at the rules file's place must not make it write
    // into the file the link names.
    target.Write("victim", "untouched\n");
    fs::create_symlink(target.File("victim"), TargetFile());
    ASSERT_TRUE(InstallUdevRules(kRules, TargetFolder()));
    EXPECT_FALSE(fs::is_symlink(TargetFile()));
    EXPECT_EQ(target.Read("victim"), "untouched\n");
    EXPECT_EQ(target.Read("rules.d/" + std::string(kUdevRulesFileName)), kRules);
}

TEST_F(UdevRulesInstall, FailureLeavesNothingBehind) {
    EXPECT_FALSE(InstallUdevRules("", TargetFolder()));
    EXPECT_EQ(EntriesInTarget(), 0u);
    EXPECT_FALSE(InstallUdevRules(kRules, target.File("no-such-folder")));
    EXPECT_FALSE(fs::exists(target.File("no-such-folder")));
}

std::string ShippedRules() {
    return testing::ReadFile(std::string(SLABKIT_SOURCE_DIR) + "/resources/Drivers/" +
                             kUdevRulesFileName);
}

TEST(UdevRules, InstallerCarriesTheShippedFileByteForByteAndTakesNoArguments) {
    const std::string shipped = ShippedRules();
    ASSERT_FALSE(shipped.empty());
    EXPECT_EQ(std::string(TabletUdevRules()), shipped);
    const std::string installer = std::string(SLABKIT_BIN_DIR) + "/slabkit-install-udev-rules";
    const std::string binary = testing::ReadFile(installer);
    EXPECT_NE(binary.find(shipped), std::string::npos);  // the text is inside the program
    // Any argument at all is refused before anything is written (the test runs as root:
    // without the refusal it would write the system's rules folder).
    for (const std::string& arg :
         {std::string("/tmp/evil.rules"), std::string("--help"), std::string()})
        EXPECT_EQ(RunCommand(Command{installer, arg}, true),
                  "slabkit-install-udev-rules: takes no arguments\r\n")
            << arg;
}

TEST(UdevRules, TheShippedFileOpensEveryTabletVendorToTheUserAtTheSeat) {
    std::istringstream in(ShippedRules());
    std::string line;
    std::vector<std::string> vendors;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        EXPECT_NE(line.find("SUBSYSTEM==\"usb\""), std::string::npos) << line;
        EXPECT_NE(line.find("TAG+=\"uaccess\""), std::string::npos) << line;
        EXPECT_EQ(line.find("RUN"), std::string::npos) << line;  // grants access, runs nothing
        const auto at = line.find("ATTR{idVendor}==\"");
        ASSERT_NE(at, std::string::npos) << line;
        vendors.push_back(line.substr(at + 17, 4));
    }
    EXPECT_EQ(vendors, (std::vector<std::string>{"2207", "0bb4", "071b", "18d1"}));
    for (const std::string& vendor : vendors) EXPECT_TRUE(IsTabletVendorId(vendor)) << vendor;

    // The installer re-applies the rules to each of those vendors, from fixed words.
    const auto commands = UdevApplyCommands("/usr/bin/udevadm");
    ASSERT_EQ(commands.size(), 1 + vendors.size());
    EXPECT_EQ(commands[0],
              (std::vector<std::string>{"/usr/bin/udevadm", "control", "--reload-rules"}));
    for (size_t i = 0; i < vendors.size(); ++i)
        EXPECT_EQ(commands[i + 1].back(), "--attr-match=idVendor=" + vendors[i]);
}

}  // namespace
}  // namespace slabkit
