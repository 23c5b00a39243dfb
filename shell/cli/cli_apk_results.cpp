/*
 * Counts package results, reporting each failure on stderr at once and the totals on stdout at the
 * end.
 */
#include "shell/cli/cli_apk_results.h"

#include <cstdio>

namespace slabkit::cli {

void ApkResultTally::Add(const TApkFileResult& result) {
    if (result.ok) {
        ++succeeded_;
        return;
    }
    ++failed_;
    // Flushes stdout first so that earlier results appear before this line.
    std::fflush(stdout);
    std::fprintf(stderr, "failed: %s — %s\n", result.file.c_str(), result.reason.c_str());
}

int ApkResultTally::Finish(const char* doneWord) const {
    if (succeeded_ + failed_ > 0) std::printf("%d %s, %d failed\n", succeeded_, doneWord, failed_);
    std::fflush(stdout);
    return failed_ > 0 ? 1 : 0;
}

}  // namespace slabkit::cli
