// The root side of driver installation: placing the tablet udev rules file, and the
// shipped rules file itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "device/udev_rules_install.h"
#include "foundation/UGlobal.h"
#include "sim_folder.h"

namespace slabkit {
namespace {

namespace fs = std::filesystem;
using testing::SimFolder;

class UdevRulesInstall : public ::testing::Test {
protected:
    UdevRulesInstall() {
        fs::create_directories(source.File("Drivers"));
        fs::create_directories(target.File("rules.d"));
        source.Write(std::string("Drivers/") + kUdevRulesFileName, kRules);
    }
    std::string SourceFile() const { return source.File(std::string("Drivers/") + kUdevRulesFileName); }
    std::string TargetFolder() const { return target.File("rules.d"); }
    std::string TargetFile() const { return TargetFolder() + "/" + kUdevRulesFileName; }
    size_t EntriesInTarget() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(TargetFolder()), fs::directory_iterator()));
    }

    static constexpr char kRules[] = "SUBSYSTEM==\"usb\", ATTR{idVendor}==\"2207\", TAG+=\"uaccess\"\n";
    SimFolder source, target;
};

TEST_F(UdevRulesInstall, CopiesTheRulesReadableByAllAndReplacesAnOlderFile) {
    target.Write("rules.d/" + std::string(kUdevRulesFileName), "# an older version, longer than the new one\n");
    ASSERT_TRUE(InstallUdevRulesFile(SourceFile(), TargetFolder()));
    EXPECT_EQ(target.Read("rules.d/" + std::string(kUdevRulesFileName)), kRules);
    struct stat info{};
    ASSERT_EQ(::stat(TargetFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(EntriesInTarget(), 1u);  // no temporary file left
}

TEST_F(UdevRulesInstall, RefusesWhatIsNotAPlainShippedFileAndLeavesNothingBehind) {
    // Installed as root: a link at the rules file's place must not make it copy
    // another file (say a secret) into a folder everyone can read.
    source.Write("secret", "root:secret\n");
    const std::string link = source.File("Drivers/link.rules");
    fs::create_symlink(source.File("secret"), link);
    EXPECT_FALSE(InstallUdevRulesFile(link, TargetFolder()));

    source.Write("Drivers/empty.rules", "");
    EXPECT_FALSE(InstallUdevRulesFile(source.File("Drivers/empty.rules"), TargetFolder()));
    source.Write("Drivers/huge.rules", std::string(kMaxUdevRulesSize + 1, '#'));
    EXPECT_FALSE(InstallUdevRulesFile(source.File("Drivers/huge.rules"), TargetFolder()));
    EXPECT_FALSE(InstallUdevRulesFile(source.File("Drivers/missing.rules"), TargetFolder()));
    EXPECT_FALSE(InstallUdevRulesFile(source.File("Drivers"), TargetFolder()));
    EXPECT_EQ(EntriesInTarget(), 0u);

    EXPECT_FALSE(InstallUdevRulesFile(SourceFile(), target.File("no-such-folder")));
    EXPECT_FALSE(fs::exists(target.File("no-such-folder")));
}

TEST(UdevRules, TheShippedFileOpensEveryTabletVendorToTheUserAtTheSeat) {
    std::ifstream in(std::string(SLABKIT_SOURCE_DIR) + "/resources/Drivers/" + kUdevRulesFileName);
    ASSERT_TRUE(in);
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
    EXPECT_EQ(commands[0], (std::vector<std::string>{"/usr/bin/udevadm", "control", "--reload-rules"}));
    for (size_t i = 0; i < vendors.size(); ++i)
        EXPECT_EQ(commands[i + 1].back(), "--attr-match=idVendor=" + vendors[i]);
}

}  // namespace
}  // namespace slabkit
