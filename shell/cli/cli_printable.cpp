/*
 * Makes text safe to print on one line: backslash is doubled, control bytes and DEL become \xNN,
 * and newline and tab become \n and \t unless keepLines keeps them as they are.
 */
#include <cstdio>

#include "shell/cli/cli.h"

namespace slabkit::cli {

std::string Printable(const std::string& text, bool keepLines) {
    std::string out;
    for (unsigned char c : text) {
        if (keepLines && (c == '\n' || c == '\t')) {
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        } else {
            out += char(c);
        }
    }
    return out;
}

}  // namespace slabkit::cli
