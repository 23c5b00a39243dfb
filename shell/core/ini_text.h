// FIniText: an INI text parsed in memory, for the update description and the remote
// services file. Each line is trimmed of blanks and control characters; empty lines
// and lines starting with ";" are skipped; "[name]" starts a section (name trimmed);
// other lines are a key and a value split at the first "=" (a line without "=" is a
// key with an empty value), both trimmed; lines before the first section are
// ignored. Section and key names match without regard to letter case; when a key
// repeats, its first value counts.
//
// A value type: parse once, read from any thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace slabkit {

class FIniText {
  public:
    static FIniText Parse(std::string_view text);

    // Value of [section] key, or defaultValue when the section or key is missing.
    std::string ReadString(std::string_view section, std::string_view key,
                           const std::string& defaultValue) const;
    // Optional sign and decimal digits that fit an int; anything else (missing,
    // empty, "1x", " ") gives defaultValue.
    int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
    // Number of entries in the section (every key line, repeated keys included).
    int EntryCount(std::string_view section) const;

  private:
    struct FEntry {
        std::string section;  // lower case
        std::string key;      // lower case
        std::string value;
    };
    std::vector<FEntry> entries_;
};

// Trims blanks and control characters (every byte up to 0x20) from both ends.
std::string_view TrimIniText(std::string_view text);

}  // namespace slabkit
