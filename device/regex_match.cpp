// Matches a PCRE2 pattern against text and returns its first capture group. Each distinct pattern
// is compiled once and kept in a process-wide cache behind a mutex.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "device/regex_match.h"

#include <pcre2.h>

#include <map>
#include <memory>
#include <mutex>

namespace slabkit {

namespace {

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
using CodePtr = std::unique_ptr<pcre2_code, CodeDeleter>;

// Compiled code is read-only during matching, so one copy serves every thread.
const pcre2_code* Compiled(const std::string& pattern) {
    static std::mutex mutex;
    static std::map<std::string, CodePtr> cache;
    std::lock_guard lock(mutex);
    auto found = cache.find(pattern);
    if (found != cache.end()) return found->second.get();
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     0, &error, &offset, nullptr);
    // A pattern that fails to compile is cached as null too. It is then never compiled again, and
    // every later MatchFirstGroup with it returns false.
    return cache.emplace(pattern, CodePtr(code)).first->second.get();
}

}  // namespace

bool MatchFirstGroup(const std::string& pattern, const std::string& subject, std::string& group1) {
    const pcre2_code* code = Compiled(pattern);
    if (code == nullptr) return false;
    pcre2_match_data* match = pcre2_match_data_create_from_pattern(code, nullptr);
    if (match == nullptr) return false;
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                               0, 0, match, nullptr);
    const bool matched = rc > 0;
    group1.clear();
    // pcre2_match returns one more than the highest group that matched, so an rc of 1 means only
    // the whole match. Group 1 can still be unset when a later group matched, hence the
    // PCRE2_UNSET check. For example, "a(b)?(c)" on "ac" gives rc 3 with group 1 unset, so group1
    // stays empty.
    if (matched && rc > 1) {
        const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(match);
        if (vector[2] != PCRE2_UNSET) group1 = subject.substr(vector[2], vector[3] - vector[2]);
    }
    pcre2_match_data_free(match);
    return matched;
}

}  // namespace slabkit
