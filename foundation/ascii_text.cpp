/*
 * Builds text helpers on the inline per-byte AsciiLower: a lowered copy, whole-text and prefix
 * comparisons that ignore A-Z case, and a check for bytes of 0x80 and above.
 */
#include "foundation/ascii_text.h"

#include <algorithm>

namespace slabkit {

std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = AsciiLower(c);
    return lower;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // The size check comes first so std::equal never reads past the end of b; "ABC" and "abc"
    // compare equal.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return AsciiLower(x) == AsciiLower(y);
           });
}

bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
    // A text shorter than the prefix is false before any substring is taken.
    return text.size() >= prefix.size() &&
           EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

bool HasNonAsciiChar(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace slabkit
