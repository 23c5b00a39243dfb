// Case folding for protocol words, host names, file extensions, ids and INI names.
// Only A-Z change; every other byte (UTF-8 sequences included) stays as it is, whatever
// the process locale. Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>

namespace slabkit {

inline char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string AsciiLower(std::string_view text);
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix);
// True when a byte is 0x80 or above.
bool HasNonAsciiChar(std::string_view text);

}  // namespace slabkit
