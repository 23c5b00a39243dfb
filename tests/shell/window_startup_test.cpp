// Start-up decisions of the window: driver markers, partner edition, hand-off record,
// navigation pages and the once-per-run catalog addresses.
#include "shell/core/window_startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/UGlobal.h"
#include "shell/core/window_navigation.h"

using namespace slabkit;

namespace {

// Gives each test its own empty program folder, named by process id and test name, so tests never
// read one another's set.ini.
class ProgramFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("slabkit-win-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
        // Settings are read from this folder from here on; it is passed with a trailing slash.
        SetProgramFolderOverride(folder_.string() + "/");
    }
    void TearDown() override {
        // The override is cleared before the folder goes, so later tests do not read from a
        // deleted folder.
        SetProgramFolderOverride("");
        std::filesystem::remove_all(folder_);
    }
    // Each call replaces set.ini whole, so every write below starts from no other settings.
    void WriteIni(const std::string& text) { std::ofstream(folder_ / "set.ini") << text; }
    std::filesystem::path folder_;
};

TEST_F(ProgramFolder, DriverMarkersDecideInstallOrScan) {
    EXPECT_TRUE(DriversNeedInstall());  // no set.ini
    WriteIni("[Driver]\nADB=1\nRK=30\n");
    // ADB=1 with RK=30 counts as installed; each later write changes some of these values and
    // brings the install back.
    EXPECT_FALSE(DriversNeedInstall());
    WriteIni("[driver]\nADB=1\nRK=29\n");
    EXPECT_TRUE(DriversNeedInstall());
    WriteIni("[Driver]\nADB=0\nRK=30\n");
    EXPECT_TRUE(DriversNeedInstall());
    WriteIni("[Driver]\nADB=yes\nRK=31\n");
    EXPECT_TRUE(DriversNeedInstall());
}

TEST_F(ProgramFolder, PartnerEditionKeeps101AndErasesOtherCodes) {
    EXPECT_EQ(ReadPartnerEdition().code, "");
    WriteIni("[general]\nCR=101\n");
    TPartnerEdition edition = ReadPartnerEdition();
    EXPECT_EQ(edition.code, "101");
    EXPECT_EQ(edition.name, "恒岳专版");
    EXPECT_EQ(edition.versionText, "(恒岳专版)");
    // Any code other than 101 is erased from the settings, not just ignored: CR then reads back
    // empty instead of the fallback "x".
    WriteIni("[general]\nCR=102\n");
    edition = ReadPartnerEdition();
    EXPECT_EQ(edition.code, "");
    EXPECT_EQ(edition.name, "");
    EXPECT_EQ(ReadSetting("general", "CR", "x"), "");
}

TEST(HandOff, OnlyArgumentsLongerThanTenBytesAreHandedOver) {
    EXPECT_FALSE(IsHandOffArgument(""));
    // Exactly ten bytes is not enough; eleven is the shortest argument handed over.
    EXPECT_FALSE(IsHandOffArgument("0123456789"));
    EXPECT_TRUE(IsHandOffArgument("0123456789a"));
}

TEST(HandOff, RecordCarriesLengthPlusOneAndATrailingNul) {
    const std::string record = BuildHandOffRecord("tovix://100/YWJj");
    // The address is 16 bytes; the record is a 4-byte length holding 17 (the text plus its NUL),
    // low byte first, followed by those 17 bytes: 4 + 17 = 21.
    ASSERT_EQ(record.size(), 4u + 17u);
    EXPECT_EQ(uint8_t(record[0]), 17);
    EXPECT_EQ(record[1], 0);
    EXPECT_EQ(record.back(), '\0');
    std::size_t needed = 0;
    EXPECT_EQ(ParseHandOffRecord(record, &needed), "tovix://100/YWJj");
    EXPECT_EQ(needed, record.size());
    // A truncated record fails but still reports the full size, so a reader can wait for the rest
    // before parsing again.
    EXPECT_FALSE(ParseHandOffRecord(record.substr(0, 10), &needed));
    EXPECT_EQ(needed, record.size());  // known once the length field is in
    std::string noNul = record;
    noNul.back() = 'x';
    EXPECT_FALSE(ParseHandOffRecord(noNul));
    // A huge declared length with no data behind it is refused.
    EXPECT_FALSE(ParseHandOffRecord(std::string("\xff\xff\xff\x7f", 4)));
}

TEST(Navigation, PagesOfTheTags) {
    EXPECT_EQ(PageForNavTag(1), 20);
    EXPECT_EQ(PageForNavTag(2), 30);
    EXPECT_EQ(PageForNavTag(21), 31);
    EXPECT_EQ(PageForNavTag(22), 32);
    EXPECT_EQ(PageForNavTag(3), 40);
    EXPECT_EQ(PageForNavTag(4), 50);
    EXPECT_EQ(PageForNavTag(5), 90);
    // Tags outside the table give no page.
    EXPECT_FALSE(PageForNavTag(0));
    EXPECT_FALSE(PageForNavTag(6));
    EXPECT_EQ(PageForDeviceState(3), 13);
    EXPECT_EQ(PageForDeviceState(4), 14);
    EXPECT_FALSE(PageForDeviceState(5));
}

TEST(Navigation, EachCatalogLoadsOnceWithItsOwnQuery) {
    FRemoteServices services = DefaultRemoteServices();
    services.toolHost = "tools.example";
    const TCatalogAddressValues v{services, "1.0.17.5", "tovix", "101"};
    TPendingCatalogs pending;
    EXPECT_EQ(pending.Take(2, v), "http://tools.example/rom.php?v=1.0.17.5&id=tovix&cr=101");
    // A second Take for the same tag gives nothing: each catalog address is handed out once.
    EXPECT_FALSE(pending.Take(2, v));
    EXPECT_EQ(pending.Take(21, v), "http://tools.example/soft.php?v=1.0.17.5&id=tovix&cr=101");
    // Tag 22's address has no cr parameter, unlike the others.
    EXPECT_EQ(pending.Take(22, v), "http://tools.example/game.php?v=1.0.17.5&id=tovix");
    EXPECT_EQ(pending.Take(5, v),
              "http://tools.example/shanghu/index.php?v=1.0.17.5&id=tovix&cr=101");
    EXPECT_FALSE(pending.Take(5, v));
    // Tag 1 has a page but no catalog address.
    EXPECT_FALSE(pending.Take(1, v));
}

}  // namespace
