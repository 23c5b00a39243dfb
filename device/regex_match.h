// First-match search with a Perl-compatible pattern (PCRE2), as the device list and
// the USB id texts are read. Patterns are compiled once per process.
// Thread rules: safe from any thread.
#pragma once

#include <string>

namespace slabkit {

// True when `pattern` matches somewhere in `subject`; `group1` then holds group 1
// (empty when the group did not take part). A pattern that does not compile never matches.
bool MatchFirstGroup(const std::string& pattern, const std::string& subject, std::string& group1);

}  // namespace slabkit
