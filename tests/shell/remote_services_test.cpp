/*
 * Checks how service addresses are built from a set of six hosts, and where that set comes from.
 * It starts from built-in defaults, then takes each non-empty key of a [services] section in an
 * INI text, and reads several files in order so that later files win key by key. It also checks
 * which files the program looks for, which depends on the program folder override and on the
 * SLABKIT_SIMULATOR environment variable.
 */
#include "shell/core/remote_services.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "foundation/UGlobal.h"
#include "support/temp_folder.h"

namespace slabkit {
namespace {

// The hosts are given in field order: tool, log, update, file, partner, website. Each address
// below can therefore be traced to one field.
const FRemoteServices kHosts{"tool.test", "log.test",     "update.test:8080",
                             "file.test", "partner.test", "www.test"};

// Link code "100" selects the file host and "101" the partner host. Any other code gives an empty
// host. Numeric ids, negative ones included, are printed exactly as given.
TEST(RemoteServicesTest, EveryAddressIsComposedExactlyWithValuesAsGiven) {
    // Values go in unescaped, including characters an encoder would change.
    const std::string v = "1.0.17.5", id = "to vix&x", cr = "101";
    EXPECT_EQ(FirmwareCatalogAddress(kHosts, v, id, cr),
              "http://tool.test/rom.php?v=1.0.17.5&id=to vix&x&cr=101");
    EXPECT_EQ(SoftwareCatalogAddress(kHosts, v, id, ""),
              "http://tool.test/soft.php?v=1.0.17.5&id=to vix&x&cr=");
    EXPECT_EQ(GameCatalogAddress(kHosts, v, "tovix"),
              "http://tool.test/game.php?v=1.0.17.5&id=tovix");
    EXPECT_EQ(PromotionPageAddress(kHosts, v, "tovix", cr),
              "http://tool.test/shanghu/index.php?v=1.0.17.5&id=tovix&cr=101");
    EXPECT_EQ(FeedbackPageAddress(kHosts), "http://tool.test/feedback.shtml");
    EXPECT_EQ(UsbHelpPageAddress(kHosts), "http://tool.test/usb.shtml");
    EXPECT_EQ(DownloadCounterAddress(kHosts, 57, 1),
              "http://tool.test/count/downcount.php?id=57&ch=1");
    EXPECT_EQ(DownloadCounterAddress(kHosts, -2, 3),
              "http://tool.test/count/downcount.php?id=-2&ch=3");
    EXPECT_EQ(OpenReportAddress(kHosts, "001A2B3C4D5E", "tovix", "", v),
              "http://log.test/url?action=open&type=1&mac=001A2B3C4D5E&u=tovix&cr=&v=1.0.17.5");
    EXPECT_EQ(OpenReportAddress(kHosts, "", "tovix", "101", v),
              "http://log.test/url?action=open&type=1&mac=&u=tovix&cr=101&v=1.0.17.5");
    EXPECT_EQ(UpdateDescriptionAddress(kHosts), "http://update.test:8080/update.cab");
    EXPECT_EQ(WebsiteHomeAddress(kHosts), "http://www.test/");
    EXPECT_EQ(HostOfLinkCode(kHosts, "100"), "file.test");
    EXPECT_EQ(HostOfLinkCode(kHosts, "101"), "partner.test");
    EXPECT_EQ(HostOfLinkCode(kHosts, "102"), "");
}

TEST(RemoteServicesTest, FileValuesOverlayTheDefaults) {
    const FRemoteServices defaults = DefaultRemoteServices();
    for (const std::string* host :
         {&defaults.toolHost, &defaults.logHost, &defaults.updateHost, &defaults.fileHost,
          &defaults.partnerHost, &defaults.websiteHost}) {
        EXPECT_FALSE(host->empty());
    }
    // Empty text yields exactly the defaults. In the parsed text, key names match in any case,
    // "LogHost=" with no value keeps the default, and FileHost under [other] is ignored because
    // only the services section counts.
    EXPECT_EQ(ParseRemoteServices(""), defaults);
    FRemoteServices parsed = ParseRemoteServices(
        "[Services]\r\ntoolhost = tool.test\r\nLogHost=\r\nUpdateHost=127.0.0.1:8080\r\n"
        "[other]\r\nFileHost=wrong.test\r\n");
    FRemoteServices expected = defaults;
    expected.toolHost = "tool.test";
    expected.updateHost = "127.0.0.1:8080";
    EXPECT_EQ(parsed, expected);
}

TEST(RemoteServicesTest, LoadsTheFileOrFallsBackToDefaults) {
    // mkdtemp replaces the XXXXXX with a fresh unique name, giving the test a folder of its own.
    char folder[] = "/tmp/slabkit-services-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/" + kRemoteServicesFileName;
    // The file does not exist yet, so loading falls back to the defaults.
    EXPECT_EQ(LoadRemoteServices(path), DefaultRemoteServices());
    std::ofstream(path) << "[services]\nPartnerHost=partner.test\nWebsiteHost=www.test\n";
    FRemoteServices loaded = LoadRemoteServices(path);
    EXPECT_EQ(loaded.partnerHost, "partner.test");
    EXPECT_EQ(loaded.websiteHost, "www.test");
    EXPECT_EQ(loaded.toolHost, DefaultRemoteServices().toolHost);
    std::remove(path.c_str());
    rmdir(folder);
}

TEST(RemoteServicesTest, UserFileOverridesTheMachineFileKeyByKey) {
    testing::TempFolder dir;
    dir.Write("system.ini", "[services]\nToolHost=tool.machine\nLogHost=log.machine\n");
    dir.Write("user.ini",
              "[services]\nLogHost=log.user\nToolHost=\n");  // empty keeps the machine's
    // The missing file in the middle of the list is skipped without effect. The files are applied
    // in list order, so the user file's LogHost replaces the machine's.
    const FRemoteServices s = LoadRemoteServices(
        {dir.Path() + "system.ini", dir.Path() + "missing.ini", dir.Path() + "user.ini"});
    EXPECT_EQ(s.toolHost, "tool.machine");
    EXPECT_EQ(s.logHost, "log.user");
    EXPECT_EQ(s.updateHost, DefaultRemoteServices().updateHost);

    // A portable program reads only its own folder's file...
    SetProgramFolderOverride(dir.Path());
    unsetenv("SLABKIT_SIMULATOR");
    EXPECT_EQ(RemoteServicesFiles(),
              std::vector<std::string>{dir.Path() + kRemoteServicesFileName});
    // ...after the demo catalog's in a simulator state folder, whose keys it may override.
    setenv("SLABKIT_SIMULATOR", (dir.Path() + "tablet").c_str(), 1);
    EXPECT_EQ(RemoteServicesFiles(),
              (std::vector<std::string>{dir.Path() + "tablet/" + kRemoteServicesFileName,
                                        dir.Path() + kRemoteServicesFileName}));
    std::filesystem::create_directories(dir.Path() + "tablet");
    dir.Write("tablet/services.ini",
              "[services]\nToolHost=127.0.0.1:8080\nFileHost=127.0.0.1:8080\n");
    dir.Write(kRemoteServicesFileName, "[services]\nFileHost=files.user\n");
    const FRemoteServices demo = LoadRemoteServices();
    EXPECT_EQ(demo.toolHost, "127.0.0.1:8080");
    EXPECT_EQ(demo.fileHost, "files.user");
    unsetenv("SLABKIT_SIMULATOR");
    SetProgramFolderOverride("");
}

}  // namespace
}  // namespace slabkit
