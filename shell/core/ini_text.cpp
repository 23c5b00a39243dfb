/*
 * Parses INI text into a flat list of section, key and value entries in file order, with
 * lower-cased section and key names. Lookups scan that list from the start, so the first match
 * wins. ReadInteger reads through ReadString and EntryCount counts over the same list, so both
 * follow the same matching rules.
 */
#include "shell/core/ini_text.h"

#include <algorithm>
#include <charconv>

#include "foundation/ascii_text.h"

namespace slabkit {

// Every byte up to 0x20 counts as blank; the cast to unsigned char keeps bytes from 0x80 up, such
// as UTF-8 text, from reading as negative and being trimmed.
std::string_view TrimIniText(std::string_view text) {
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

FIniText FIniText::Parse(std::string_view text) {
    FIniText result;
    std::string section;
    bool inSection = false;
    while (!text.empty()) {
        // On the last line without a line end, end is npos and the whole rest is taken; with
        // "\r\n" the "\r" ends the line and the "\n" then yields an empty line that is skipped.
        size_t end = text.find_first_of("\r\n");
        std::string_view line = TrimIniText(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';') {
            continue;
        }
        // "[ Services ]" sets section "services"; a line that starts with "[" but does not end
        // with "]" falls through and is read as a key line.
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            section = AsciiLower(TrimIniText(line.substr(1, line.size() - 2)));
            inSection = true;
            continue;
        }
        // A flag rather than an empty-name test, because "[]" is a real section with the empty
        // name.
        if (!inSection) {
            continue;
        }
        size_t equals = line.find('=');
        // Without "=", substr(0, npos) takes the whole line as the key; "Host = a=b" gives key
        // "host" and value "a=b".
        std::string_view key = TrimIniText(line.substr(0, equals));
        std::string_view value = equals == std::string_view::npos
                                     ? std::string_view()
                                     : TrimIniText(line.substr(equals + 1));
        result.entries_.push_back({section, AsciiLower(key), std::string(value)});
    }
    return result;
}

std::string FIniText::ReadString(std::string_view section, std::string_view key,
                                 const std::string& defaultValue) const {
    std::string s = AsciiLower(section);
    std::string k = AsciiLower(key);
    for (const FEntry& entry : entries_) {
        if (entry.section == s && entry.key == k) {
            return entry.value;
        }
    }
    return defaultValue;
}

int FIniText::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const {
    std::string text = ReadString(section, key, std::string());
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);  // from_chars takes "-" but not "+"
        // Without this, "+-5" would parse as -5 once the plus is removed.
        if (!digits.empty() && digits.front() == '-') return defaultValue;
    }
    int value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Out-of-range numbers set an error and "1x" stops before the x, so both give defaultValue; a
    // missing key arrives as empty text.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return defaultValue;
    }
    return value;
}

int FIniText::EntryCount(std::string_view section) const {
    // Entries of every header naming this section count, so "[a]" written twice adds both parts
    // together.
    std::string s = AsciiLower(section);
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                          [&](const FEntry& entry) { return entry.section == s; }));
}

}  // namespace slabkit
