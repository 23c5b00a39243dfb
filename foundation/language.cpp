/*
 * Builds the language file path from the share folder and the "language" setting, and reads texts
 * from it through the INI reader; LoadLanguageTexts fills one TLanguageTexts, and the version
 * label joins a fixed prefix with the program version.
 */
#include "foundation/language.h"

#include "foundation/UGlobal.h"
#include "foundation/folders.h"
#include "foundation/foundation_texts.h"
#include "foundation/ini_file.h"

namespace slabkit {

std::string GetLanguageFilePath() {
    return ProgramFolders().share + "language/" + ReadSetting("general", "language", "zh-cn") +
           ".ini";
}

std::string ReadLanguageText(const std::string& section, const std::string& key,
                             const std::string& defaultValue) {
    return IniReadString(GetLanguageFilePath(), section, key, defaultValue);
}

TLanguageTexts LoadLanguageTexts() {
    TLanguageTexts texts;
    const std::string path = GetLanguageFilePath();
    // Each read passes the field's current value as the default, so a missing file, section or key
    // keeps the built-in text; the file is opened again for every key.
    auto read = [&](const char* section, const char* key, std::string& value) {
        value = IniReadString(path, section, key, value);
    };
    read("Nav", "DeviceStatus", texts.navDeviceStatus);
    read("Nav", "ROMFlash", texts.navRomFlash);
    read("Nav", "DownROM", texts.navDownRom);
    read("Nav", "DownSoft", texts.navDownSoft);
    read("Nav", "DownGame", texts.navDownGame);
    read("Nav", "Manage", texts.navManage);
    read("Nav", "Tools", texts.navTools);
    read("Nav", "Shop", texts.navShop);
    read("Message", "100", texts.welcome);
    read("Label", "VersionRK", texts.versionRk);
    return texts;
}

std::string VersionLabelText() { return std::string(texts::kVersionLabel) + GetProgramVersion(); }

}  // namespace slabkit
