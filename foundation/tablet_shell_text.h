// Texts between the program and the tablet's shell: a word quoted so the tablet's sh
// takes it literally, and the permission letters of its "ls -l" turned into a mode.
// Pure functions, any thread.
#pragma once

#include <string>

namespace slabkit {

// A word for the tablet's sh: adb joins the words after "shell" with blanks and the
// tablet's shell parses the line again, so a name must reach it single-quoted
// ("it's" -> 'it'\''s') to arrive unchanged, with no $(...) or ; acted on.
std::string TabletShellQuote(const std::string& word);

// "rwxr-xr-x" -> "755"; fewer than nine characters -> "000".
std::string PermissionsToMode(const std::string& permissions);

}  // namespace slabkit
