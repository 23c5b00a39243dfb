// A small INI reader/writer with profile-function semantics: sections and keys match
// case-insensitively, values are trimmed, every call opens and closes the file, writes
// create the file, section and key as needed. Nothing is cached between calls.
#pragma once

#include <string>

namespace slabkit {

// Value of [section] key, or defaultValue when the file, section or key is missing.
std::string IniReadString(const std::string& path, const std::string& section,
                          const std::string& key, const std::string& defaultValue);
// Writes (or adds) the key; returns false when the file could not be written or a
// name or the value holds a line break (which would add lines to the file).
bool IniWriteString(const std::string& path, const std::string& section, const std::string& key,
                    const std::string& value);
}  // namespace slabkit
