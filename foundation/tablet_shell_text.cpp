/*
 * Quotes a word for sh and turns ls -l permission letters into octal digits.
 */
#include "foundation/tablet_shell_text.h"

namespace slabkit {

std::string TabletShellQuote(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'') {
            // A quote cannot appear inside single quotes, so each one ends the run, is escaped and
            // reopens it.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::string PermissionsToMode(const std::string& permissions) {
    if (permissions.size() < 9) return "000";
    std::string mode;
    // Characters 0 to 8 are read, so ls's leading type letter must be stripped first; "rwsr-x---"
    // gives "650".
    for (size_t triple = 0; triple < 9; triple += 3) {
        int digit = 0;
        if (permissions[triple] == 'r') digit += 4;
        if (permissions[triple + 1] == 'w') digit += 2;
        if (permissions[triple + 2] == 'x') digit += 1;
        mode += static_cast<char>('0' + digit);
    }
    return mode;
}

}  // namespace slabkit
