/*
 * Exercises the INI-backed settings layer against a set.ini in a fresh temporary folder that
 * SetProgramFolderOverride makes the program folder. Reads fall back to the given defaults and
 * create nothing. Section and key lookups ignore case. Writes rewrite the file in place and keep
 * unrelated lines and CR LF ends. Further tests cover the language file chosen by the language
 * setting, folders derived from the Documents folder, and OpenUrl refusing anything but web
 * addresses.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "foundation/UGlobal.h"
#include "foundation/ini_file.h"
#include "foundation/language.h"
#include "support/temp_folder.h"

namespace slabkit {
namespace {

// Points "next to the executable" at a fresh folder for each test.
class SettingsTest : public ::testing::Test {
  protected:
    // The override is set before each test body runs, so every settings call resolves set.ini
    // inside dir_.
    void SetUp() override { SetProgramFolderOverride(dir_.Path()); }
    // Clearing the override with empty text keeps one test's folder from leaking into later tests.
    void TearDown() override { SetProgramFolderOverride(""); }
    testing::TempFolder dir_;
};

TEST_F(SettingsTest, MissingFileGivesDefaults) {
    EXPECT_EQ(GetSettingsPath(), dir_.Path() + "set.ini");
    EXPECT_EQ(GetAppId(), "tovix");
    EXPECT_EQ(ReadSettingInt("Driver", "ADB", 0), 0);
    EXPECT_EQ(ReadSettingInt("Driver", "RK", 0), 0);
    EXPECT_EQ(ReadSetting("general", "language", "zh-cn"), "zh-cn");
    EXPECT_FALSE(std::filesystem::exists(dir_.Path() + "set.ini"));  // reading creates nothing
}

TEST_F(SettingsTest, SectionsAndKeysIgnoreCaseAndValuesAreTrimmed) {
    // The text starts with a UTF-8 byte-order mark and uses CR LF ends. The first section header
    // is still recognised, and blanks around key and value are trimmed.
    dir_.Write("set.ini",
               "\xEF\xBB\xBF[General]\r\n AppID =  store42 \r\n; comment=x\r\n"
               "[Driver]\r\nADB=1\r\nRK=abc\r\n");
    EXPECT_EQ(GetAppId(), "store42");
    EXPECT_EQ(ReadSetting("GENERAL", "appid", ""), "store42");
    EXPECT_EQ(ReadSettingInt("driver", "adb", 0), 1);
    EXPECT_EQ(ReadSettingInt("Driver", "RK", 0), 0);  // not a number counts as 0
    // A line starting with ';' is a comment, so "; comment" never becomes a key even though it
    // holds '='.
    EXPECT_EQ(ReadSetting("general", "; comment", "none"), "none");
    EXPECT_EQ(ReadSetting("Driver", "AppID", "none"), "none");  // keys belong to their section
}

TEST_F(SettingsTest, WritesCreateFileSectionAndKeyAndKeepEverythingElse) {
    WriteSetting("driver", "ADB", "1");
    EXPECT_EQ(ReadSetting("Driver", "adb", ""), "1");
    WriteSetting("Driver", "RK", "30");
    WriteSetting("general", "BackupDir", "/home/u/备份 目录");
    WriteSetting("DRIVER", "adb", "2");  // same key, other spelling: replaced, not added
    EXPECT_EQ(ReadSettingInt("Driver", "ADB", 0), 2);
    EXPECT_EQ(ReadSettingInt("Driver", "RK", 0), 30);
    EXPECT_EQ(ReadSetting("general", "BackupDir", ""), "/home/u/备份 目录");
    const std::string text = dir_.Read("set.ini");
    // The rewritten line takes the key spelling of the last write, which is lower-case here.
    EXPECT_NE(text.find("adb=2"), std::string::npos);
    EXPECT_EQ(text.find("ADB="), std::string::npos);  // one line for the key only
}

TEST_F(SettingsTest, WriteKeepsForeignLinesAndLineEnds) {
    dir_.Write("set.ini", "[general]\r\nAppID=x\r\n\r\n[other]\r\nk=v\r\n");
    WriteSetting("general", "CR", "101");
    // The new key goes right after the last key line of its section, before the blank line that
    // separates sections, and it ends in CR LF like its neighbours.
    EXPECT_EQ(dir_.Read("set.ini"), "[general]\r\nAppID=x\r\nCR=101\r\n\r\n[other]\r\nk=v\r\n");
}

TEST_F(SettingsTest, ValueWithALineBreakCannotAddKeys) {
    WriteSetting("general", "BackupDir", "/home/u/bak");
    // A value holding line breaks is refused as a whole. The earlier value stays, and no [Driver]
    // section appears.
    WriteSetting("general", "BackupDir", "/x\n[Driver]\nADB=1");
    EXPECT_EQ(ReadSetting("general", "BackupDir", ""), "/home/u/bak");
    EXPECT_EQ(ReadSettingInt("Driver", "ADB", 0), 0);
}

TEST_F(SettingsTest, UnreadableFileReadsAsEmptyAndIsNotReplaced) {
    std::filesystem::create_directory(dir_.Path() + "set.ini");  // cannot be read as a file
    EXPECT_EQ(GetAppId(), "tovix");
    WriteSetting("general", "CR", "101");  // ignored, no crash
    EXPECT_TRUE(std::filesystem::is_directory(dir_.Path() + "set.ini"));
    // IniWriteString returns false when the folder that should hold the file does not exist.
    EXPECT_FALSE(IniWriteString(dir_.Path() + "no/such/folder/x.ini", "a", "b", "c"));
}

TEST_F(SettingsTest, LanguageFileFollowsTheLanguageSetting) {
    // With no language file present, every text keeps its built-in default.
    TLanguageTexts defaults = LoadLanguageTexts();  // no file at all
    EXPECT_EQ(defaults.navTools, "常用工具");
    EXPECT_EQ(defaults.welcome, "欢迎使用澜驰晴川宝盒");
    // The path is language/<code>.ini under the program folder. The code comes from
    // general/language and is zh-cn when that setting is absent.
    EXPECT_EQ(GetLanguageFilePath(), dir_.Path() + "language/zh-cn.ini");

    std::filesystem::create_directory(dir_.Path() + "language");
    // Only two keys are given, so every other text must fall back to its default.
    dir_.Write("language/en.ini", "[Nav]\nTools=Tools\n[message]\n100=Welcome\n");
    WriteSetting("general", "language", "en");
    TLanguageTexts english = LoadLanguageTexts();
    EXPECT_EQ(english.navTools, "Tools");
    EXPECT_EQ(english.welcome, "Welcome");
    EXPECT_EQ(english.navShop, "平板促销");  // missing key keeps its default
    EXPECT_EQ(ReadLanguageText("Nav", "Tools", "?"), "Tools");
    // The version texts stay the same after switching the language to en.
    EXPECT_EQ(VersionLabelText(), "版本：1.0.17.5");
    EXPECT_EQ(GetProgramVersion(), "1.0.17.5");
    EXPECT_EQ(GetPingrelVersion(), "1.0.12.705");
}

TEST(Folders, DocumentsBasedPathsAndForcedCreation) {
    testing::TempFolder dir;
    // The variable is saved so it can be put back, or removed if it was unset, after the checks.
    const char* old = std::getenv("XDG_DOCUMENTS_DIR");
    const std::string saved = old != nullptr ? old : "";
    setenv("XDG_DOCUMENTS_DIR", (dir.Path() + "Docs").c_str(), 1);
    EXPECT_EQ(GetDocumentsFolder(), dir.Path() + "Docs/");
    EXPECT_EQ(GetWorkFolder(), dir.Path() + "Docs/Tovix/");
    EXPECT_EQ(GetRomFolder(), dir.Path() + "Docs/Tovix/ROM/");
    // Unlike the ROM folder, the APK folder path carries no trailing slash. ForceDirectories still
    // creates it together with its missing parents.
    EXPECT_EQ(GetApkFolder(), dir.Path() + "Docs/Tovix/APK");
    ForceDirectories(GetRomFolder());
    ForceDirectories(GetApkFolder());
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() + "Docs/Tovix/ROM"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() + "Docs/Tovix/APK"));
    if (old != nullptr)
        setenv("XDG_DOCUMENTS_DIR", saved.c_str(), 1);
    else
        unsetenv("XDG_DOCUMENTS_DIR");

    // The temporary folder always ends in '/', and the open-file folder is built directly under
    // it.
    EXPECT_EQ(GetTempFolder().back(), '/');
    EXPECT_EQ(GetOpenFileFolder(), GetTempFolder() + "Tovix/openAndrFile");
}

TEST(OpenUrl, RefusesEverythingButWebAddresses) {
    // Only web addresses pass. File URLs, plain paths, scripts, other schemes, empty text and text
    // that starts like an option are all refused.
    for (const char* address : {"file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)",
                                "ftp://h/x", "", "-e http://x", "smb://h/share"}) {
        EXPECT_FALSE(OpenUrl(address)) << address;
    }
}

}  // namespace
}  // namespace slabkit
