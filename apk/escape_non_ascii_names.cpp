/*
 * Escapes a file name byte by byte into pure ASCII; each high byte grows the result by two
 * characters.
 */
#include "apk/escape_non_ascii_names.h"

namespace slabkit {

std::string EscapeNonAsciiName(const std::string& name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(name.size());
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            escaped += c;
        } else {
            escaped += '_';
            // High nibble first: byte 0xC3 yields "_C3".
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0x0F];
        }
    }
    return escaped;
}

}  // namespace slabkit
