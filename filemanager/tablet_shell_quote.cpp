/*
 * Decides whether a tablet name needs shell quoting, and keeps paths that begin with "-" from
 * being read as options.
 */
#include "filemanager/tablet_shell_quote.h"

#include "foundation/tablet_shell_text.h"

namespace slabkit {

namespace {

bool IsPlainByte(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '_':
        case '@':
        case '%':
        case '+':
        case '=':
        case ':':
        case ',':
        case '.':
        case '/':
        case '-':
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string QuoteForTabletShell(const std::string& text) {
    // Empty text starts as not plain, so it goes to TabletShellQuote and comes out as '' rather
    // than vanishing from the command.
    bool plain = !text.empty();
    for (unsigned char c : text) {
        if (!IsPlainByte(c)) {
            plain = false;
            break;
        }
    }
    return plain ? text : TabletShellQuote(text);
}

std::string TabletPathArgument(const std::string& path) {
    // Only the first byte is checked. "-x" becomes "./-x", while "/-x" and "a-x" stay as they are.
    return !path.empty() && path[0] == '-' ? "./" + path : path;
}

}  // namespace slabkit
