/*
 * Makes start-up choices from set.ini values and builds and reads the record handed to an already
 * running instance. The functions share no state. BuildHandOffRecord and ParseHandOffRecord are
 * mirror images: a built record, parsed, gives back the argument.
 */
#include "shell/core/window_startup.h"

#include "foundation/UGlobal.h"
#include "shell/core/window_texts.h"

namespace slabkit {

bool DriversNeedInstall() {
    const int adb = ReadSettingInt("Driver", "ADB", 0);
    const int rk = ReadSettingInt("Driver", "RK", 0);
    // Missing values read as 0, so a settings file without the markers asks for installation. ADB
    // 1 with RK 30 gives false; RK 29 gives true.
    return adb <= 0 || rk < 30;
}

TPartnerEdition ReadPartnerEdition() {
    TPartnerEdition edition;
    edition.code = ReadSetting("general", "CR", "");
    if (edition.code == "101") {
        edition.name = texts::kPartnerName101;
        edition.versionText = texts::kPartnerVersion101;
    } else if (!edition.code.empty()) {
        // Clearing the setting as well means the next start reads an empty code and writes
        // nothing.
        edition.code.clear();
        WriteSetting("general", "CR", "");
    }
    return edition;
}

bool IsHandOffArgument(const std::string& argument) {
    // Both bounds are exclusive: 11 to 65535 bytes pass.
    return argument.size() > kHandOffMinimumExclusive && argument.size() < kHandOffMaximumBytes;
}

std::string BuildHandOffRecord(const std::string& argument) {
    // cbData counts the closing NUL: "abc" gives cbData 4 and the record 04 00 00 00 'a' 'b' 'c'
    // 00, eight bytes.
    const uint32_t cbData = uint32_t(argument.size() + 1);
    std::string record;
    // Writing byte by byte gives little-endian order on any host.
    for (int i = 0; i < 4; ++i) record.push_back(char((cbData >> (8 * i)) & 0xFF));
    record += argument;
    record.push_back('\0');
    return record;
}

std::optional<std::string> ParseHandOffRecord(const std::string& bytes, std::size_t* needed) {
    if (needed) *needed = 0;
    // `needed` stays 0 until the four length bytes exist, so a caller collecting bytes knows what
    // to wait for.
    if (bytes.size() < 4) return std::nullopt;
    uint32_t cbData = 0;
    for (int i = 0; i < 4; ++i) cbData |= uint32_t(uint8_t(bytes[i])) << (8 * i);
    // A zero or oversized length is rejected before `needed` is set, so `needed` stays 0 for it.
    if (cbData == 0 || cbData > kHandOffMaximumBytes) return std::nullopt;
    if (needed) *needed = 4 + std::size_t(cbData);
    // The size must match exactly: trailing extra bytes are rejected too.
    if (bytes.size() != 4 + std::size_t(cbData) || bytes.back() != '\0') return std::nullopt;
    // cbData - 1 leaves out the closing NUL.
    const std::string data = bytes.substr(4, cbData - 1);
    // The text ends at its first NUL, as the receiving side reads a C string.
    return data.substr(0, data.find('\0'));
}

}  // namespace slabkit
