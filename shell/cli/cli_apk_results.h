// Shared pieces of slabkit-cli's package commands (install, install-folder, backup):
// each failed file is printed on stderr as it is known, the count on stdout, and the
// exit status says whether any file failed.
#pragma once

#include <string>

#include "apk/adb_answers.h"

namespace slabkit::cli {

class ApkResultTally {
  public:
    // Prints "failed: FILE — REASON" for a failed file; counts every file.
    void Add(const TApkFileResult& result);
    // Prints "N ok, M failed" after a run that had files ("installed" or "backed up"),
    // and returns the exit status: 0 when no file failed, 1 otherwise.
    int Finish(const char* doneWord) const;
    int Failed() const { return failed_; }
    int Succeeded() const { return succeeded_; }

  private:
    int succeeded_ = 0;
    int failed_ = 0;
};

}  // namespace slabkit::cli
