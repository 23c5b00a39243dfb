// Settings, working folders, version texts and small text/file helpers shared by
// every subsystem. All functions are stateless and safe to call from any thread.
// Texts are byte strings (UTF-8 on this platform); paths use "/".
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace slabkit {

// ---- Program folder and settings file ------------------------------------

// Folder of the running executable, with a trailing "/".
std::string GetProgramFolder();
// Tests point "next to the executable" somewhere else; empty restores the real one.
void SetProgramFolderOverride(const std::string& folder);

// Path of set.ini: next to the executable for a portable program, in the user's
// configuration folder for an installed one (foundation/folders.h).
std::string GetSettingsPath();

// set.ini access: sections and keys are case-insensitive, values trimmed; every call
// opens and closes the file; an unreadable file reads as empty; failed writes are ignored.
std::string ReadSetting(const std::string& section, const std::string& key,
                        const std::string& defaultValue);
void WriteSetting(const std::string& section, const std::string& key, const std::string& value);
// Integer settings: text that is not a decimal integer counts as 0.
int ReadSettingInt(const std::string& section, const std::string& key, int defaultValue);

// Value of general/AppID, "tovix" when absent or unreadable.
std::string GetAppId();

// ---- Working folders (all with a trailing "/" unless stated) ---------------

std::string GetDocumentsFolder();  // XDG documents folder; empty when unknown
std::string GetWorkFolder();       // documents + "Tovix/"
std::string GetRomFolder();        // documents + "Tovix/ROM/"
std::string GetApkFolder();        // documents + "Tovix/APK" (no trailing "/")
std::string GetTempFolder();       // $TMPDIR or /tmp, with trailing "/"
std::string GetOpenFileFolder();   // temp + "Tovix/openAndrFile" (no trailing "/")
// Creates a folder with all missing parents; failures are ignored.
void ForceDirectories(const std::string& path);

// ---- Version texts -----------------------------------------------------------

std::string GetProgramVersion();  // "1.0.17.5"
std::string GetPingrelVersion();  // "1.0.12.705"
// True when `current` is older than `other` (component-wise, see tests for edge cases).
bool IsOlderVersion(const std::string& current, const std::string& other);

// ---- Files and names --------------------------------------------------------

// ".zip", ".rar", ".img" from the first four bytes; empty otherwise.
std::string DetectPackageType(const std::string& path);
std::string GetFileExt(const std::string& name);       // "." + after last "."; empty without "."
std::string GetUrlFileName(const std::string& url);    // after the last "/"
std::string GetPathFileName(const std::string& path);  // after the last "/" or "\"

// ---- Text helpers ------------------------------------------------------------

// Removes blanks and control characters (bytes up to 0x20) from both ends.
std::string Trim(const std::string& text);
// Optional sign and decimal digits fitting 32 bits; anything else counts as 0.
int ParseDecimal(const std::string& text);

bool IsTabletVendorId(const std::string& vendorId);
std::string FormatSize(int64_t bytes);
std::string FormatTaskSize(int64_t bytes);
std::string FormatSpeed(double bytesPerSecond);
// Appends the pieces of `text` cut at `separator` to `list` (not cleared).
void SplitText(const std::string& text, const std::string& separator,
               std::vector<std::string>& list);
// 1-based position of the last occurrence of needle in text; 0 when absent.
int LastPos(const std::string& needle, const std::string& text);
// Broken-down UTC time `seconds` after 1970-01-01 00:00, no time-zone conversion.
std::tm UnixTimeToDateTime(int64_t seconds);

// ---- Desktop -----------------------------------------------------------------

// Opens an http:/https: address with the desktop's default handler (xdg-open,
// detached). Anything else is refused quietly. Returns whether it was started.
bool OpenUrl(const std::string& address);
// Starts a program elevated (pkexec) without waiting; the result is ignored.
void RunElevated(const std::string& program, const std::vector<std::string>& params);

// ---- Language file -------------------------------------------------------------

// Path of the language file: share folder (foundation/folders.h) + "language/" + code
// + ".ini", the code read from general/language (default "zh-cn").
std::string GetLanguageFilePath();
// Reads one key of the language file with the same INI reader as set.ini.
std::string ReadLanguageText(const std::string& section, const std::string& key,
                             const std::string& defaultValue);

}  // namespace slabkit
