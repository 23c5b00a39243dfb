// Quoting for the tablet's shell. "adb shell WORDS" joins its words and hands them to
// the tablet's POSIX shell, which parses quotes, "$(...)", ";" and blanks: every tablet
// path inside such a command goes through QuoteForTabletShell. (adb push/pull take
// their paths as they are and need no quoting.)
#pragma once

#include <string>

namespace slabkit {

// A name made only of letters, digits and "_@%+=:,./-" goes out as it is, so ordinary
// commands read exactly as typed by hand; anything else (and the empty text) goes
// through TabletShellQuote: single quotes, each "'" written as '\''.
std::string QuoteForTabletShell(const std::string& text);

// A path as a word for a program on the tablet or the PC (ls, rm, adb push...): a path
// that starts with "-" gets "./" in front, so the program cannot take it for an option.
// Every other path goes as it is.
std::string TabletPathArgument(const std::string& path);
// The same rule for local paths handed to adb.
inline std::string LocalPathArgument(const std::string& path) { return TabletPathArgument(path); }

}  // namespace slabkit
