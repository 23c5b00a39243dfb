/*
 * Drives one interactive adb shell child. Start spawns it with a piped standard input, SendLine
 * writes commands into that pipe, and ReadAvailable collects output that is already waiting
 * without blocking. ListApkFiles chains these calls with fixed sleeper pauses to switch to root,
 * enter /data/app and list it. It then extracts .apk names with PCRE2 patterns, falling back from
 * the dated long listing to a plain one. The pauses decide how much output each read sees.
 */
#include "foundation/command_line.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "foundation/command_runner.h"
#include "foundation/process_spawn.h"
#include "foundation/trace.h"
#include "foundation/write_all.h"

namespace slabkit {
namespace {

constexpr size_t kChunk = 255;
const char kDatedApkPattern[] =
    R"((?i)\d+\s*\d{4}-\d{2}-\d{2}\s*\d{2}:\d{2}\s*([a-z\d\-\.]+\.apk))";
const char kApkPattern[] = R"((?i)([a-z\d\-\.]+\.apk))";

// Group 1 of every match of `pattern` in `subject`, in order.
std::vector<std::string> MatchAll(const char* pattern, const std::string& subject) {
    std::vector<std::string> found;
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                                     0, &error, &offset, nullptr);
    // A pattern that fails to compile gives an empty list rather than an error.
    if (code == nullptr) return found;
    pcre2_match_data* match = pcre2_match_data_create_from_pattern(code, nullptr);
    PCRE2_SIZE start = 0;
    while (start <= subject.size()) {
        int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                             start, 0, match, nullptr);
        // An rc below 2 covers no match, match errors and a match without group 1, and each of
        // these ends the scan.
        if (rc < 2) break;
        PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match);
        found.push_back(subject.substr(ovector[2], ovector[3] - ovector[2]));
        // An empty match would be found again at the same offset, so the scan then moves one byte
        // on to avoid looping for ever.
        start = ovector[1] > ovector[0] ? ovector[1] : ovector[0] + 1;
    }
    pcre2_match_data_free(match);
    pcre2_code_free(code);
    return found;
}

}  // namespace

TCommandLine::TCommandLine() : TCommandLine(DefaultSleeper()) {}

TCommandLine::TCommandLine(Sleeper& sleeper)
    : sleeper_(sleeper), child_(std::make_unique<ChildProcess>()) {}

// Closing the input first lets the shell see the end of its input before it is killed.
TCommandLine::~TCommandLine() {
    child_->CloseInput();
    child_->Kill();
}

void TCommandLine::Start(const std::string& serial) {
    if (serial.empty()) {
        Trace("TCommandLine: no tablet serial, no adb shell started");
        return;
    }
    SpawnOptions options;
    options.input = ChildInput::Pipe;
    int error = 0;
    if (!child_->Start({AdbProgram(), "-s", serial, "shell"}, options, error)) {
        Trace("TCommandLine: cannot start adb shell: " + std::to_string(error));
    }
}

void TCommandLine::SendLine(const std::string& text) { WriteAll(child_->Input(), text + "\r\n"); }

std::string TCommandLine::ReadAvailable() {
    std::string result;
    const int fd = child_->Output();
    int lastError = 0;
    // A negative descriptor means no child was started, and the result is then empty.
    while (fd >= 0) {
        pollfd pfd{fd, POLLIN, 0};
        // The zero timeout makes this a check, not a wait: the loop stops as soon as nothing is
        // pending.
        if (poll(&pfd, 1, 0) <= 0 || !(pfd.revents & POLLIN)) break;
        char buffer[kChunk];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            lastError = n < 0 ? errno : 0;
            break;
        }
        std::string chunk(buffer, static_cast<size_t>(n));
        // Each chunk is cut at its first NUL; a chunk without one is kept whole, since npos keeps
        // everything.
        result.append(chunk, 0, chunk.find('\0'));
        Trace("TCommandLine: " + result);
        // The 100 ms pause gives the shell time to write more before the next check, so one call
        // can gather output that arrives in pieces.
        sleeper_.Sleep(100);
    }
    Trace("TCommandLine: last error " + std::to_string(lastError));
    return result;
}

std::vector<std::string> TCommandLine::MatchDatedApkNames(const std::string& listing) {
    return MatchAll(kDatedApkPattern, listing);
}

std::vector<std::string> TCommandLine::MatchApkNames(const std::string& listing) {
    return MatchAll(kApkPattern, listing);
}

void TCommandLine::ListApkFiles(std::vector<std::string>& list) {
    list.clear();
    // Each command is followed by a pause and a read that throws its answer away, so prompts and
    // echoes from su and cd do not reach the listing parse.
    SendLine("su");
    sleeper_.Sleep(500);
    ReadAvailable();
    SendLine("cd /data/app");
    sleeper_.Sleep(500);
    ReadAvailable();
    SendLine("ls -la");
    ReadAvailable();
    list = MatchDatedApkNames(ReadAvailable());
    // No dated names means the long listing gave nothing usable, so a plain ls is tried and only
    // bare names ending in .apk are matched.
    if (list.empty()) {
        SendLine("ls");
        sleeper_.Sleep(500);
        list = MatchApkNames(ReadAvailable());
    }
    // A late "ls -la" answer read together with the "ls" fallback names every package
    // twice; one folder cannot hold two files of one name, so keep the first of each.
    std::vector<std::string> unique;
    // A linear search keeps the first occurrence and the original order.
    for (std::string& name : list) {
        if (std::find(unique.begin(), unique.end(), name) == unique.end()) {
            unique.push_back(std::move(name));
        }
    }
    list = std::move(unique);
}

}  // namespace slabkit
