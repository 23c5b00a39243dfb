/*
 * Builds the record of one flash in memory and writes it to the log file with a single append.
 * Begin must come first, because it resets the clock, the remembered stage and the failure flag.
 * ImageReady, Note, Stage and Failure then add lines, and Result closes the record with the
 * elapsed time. Append moves an oversized log aside and then writes the whole record at once.
 */
#include "flash/flash_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "foundation/folders.h"
#include "foundation/trace.h"
#include "foundation/write_all.h"

namespace slabkit {

std::string FlashLogPath() { return ProgramFolders().data + "flash.log"; }

TFlashLog::TFlashLog(std::string path) : path_(std::move(path)) {}

// Steady-clock seconds since Begin, or since construction if Begin never ran, printed with one
// decimal: 3.21 seconds gives "3.2 s".
std::string TFlashLog::Elapsed() const {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

void TFlashLog::Begin(const std::string& package, bool verify) {
    start_ = std::chrono::steady_clock::now();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own tm instead of a shared static one.
    localtime_r(&now, &local);
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    record_ = std::string("==== flash ") + when + " ====\n";
    record_ += "package: " + package + "\n";
    record_ += std::string("verify: ") + (verify ? "yes" : "no") + "\n";
    lastStage_.clear();
    failed_ = false;
}

void TFlashLog::ImageReady(const std::string& imagePath) {
    struct stat info {};
    const std::string size = stat(imagePath.c_str(), &info) == 0
                                 ? std::to_string(info.st_size) + " bytes"
                                 : "size unknown";
    record_ += "image: " + imagePath + " (" + size + ")\n";
}

void TFlashLog::Note(const std::string& text) { record_ += text + "\n"; }

void TFlashLog::Stage(const std::string& text) {
    // Only consecutive repeats are dropped; a different stage in between lets the same text be
    // recorded again.
    if (text == lastStage_) return;
    lastStage_ = text;
    record_ += "+" + Elapsed() + "  " + text + "\n";
}

void TFlashLog::Failure(const std::string& text, const std::string& detail) {
    // Later failures are ignored until the next Begin clears the flag.
    if (failed_) return;
    failed_ = true;
    record_ += "failure: " + text + (detail.empty() ? "" : " (" + detail + ")") + "\n";
}

void TFlashLog::Result(bool success) {
    record_ += std::string("result: ") + (success ? "succeeded" : "failed") + " after " +
               Elapsed() + "\n\n";
}

bool TFlashLog::Append() {
    const size_t slash = path_.rfind('/');
    // The folder is the path up to and including its last slash; a bare file name creates no
    // folder.
    if (slash != std::string::npos) EnsureUserFolder(path_.substr(0, slash + 1));
    struct stat info {};
    // Rotation happens before the write, so a log past kRotateBytes replaces the previous
    // flash.log.1 and this record starts a fresh file; if the rename fails, the record goes into
    // the big file anyway.
    if (stat(path_.c_str(), &info) == 0 && uint64_t(info.st_size) > kRotateBytes) {
        std::rename(path_.c_str(), (path_ + ".1").c_str());
    }
    // O_APPEND puts the single write at the current end even when another program appends at the
    // same time; mode 0600 makes a new log readable by its owner only.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    if (ok) {
        ok = WriteAll(fd, record_);
        // close runs even after a failed write, and ok stays true only if both succeeded.
        ok = ::close(fd) == 0 && ok;
    }
    if (!ok) Trace("flash log: cannot append to " + path_ + ": " + std::strerror(errno));
    return ok;
}

}  // namespace slabkit
