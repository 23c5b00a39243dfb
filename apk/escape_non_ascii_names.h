// adb of the tablets' era mishandles file names with bytes >= 0x80, so picked files
// with such names are installed from an ASCII-named copy (see private_copies.h).
#pragma once

#include <string>

namespace slabkit {

// Each byte >= 0x80 becomes "_" + two upper-case hex digits; other bytes stay.
std::string EscapeNonAsciiName(const std::string& name);

}  // namespace slabkit
