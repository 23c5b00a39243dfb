// adb of the tablets' era mishandles file names with bytes >= 0x80, so picked files
// with such names are installed from an ASCII-named copy in the temporary folder.
#pragma once

#include <string>
#include <vector>

namespace slabkit {

// Each byte >= 0x80 becomes "_" + two upper-case hex digits; other bytes stay.
std::string EscapeNonAsciiName(const std::string& name);

// For every path whose file name (after the last "/") changes when escaped: copies
// the file to tempFolder + escaped name (overwriting) and puts that path in its place.
// Folder parts are never escaped. A failed copy is not reported (the install of the
// missing copy then fails). `tempFolder` ends with "/".
void EscapeNonAsciiNames(std::vector<std::string>& paths, const std::string& tempFolder);

}  // namespace slabkit
