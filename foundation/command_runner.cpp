#include "foundation/command_runner.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "foundation/UGlobal.h"
#include "foundation/folders.h"
#include "foundation/process_spawn.h"
#include "foundation/trace.h"

namespace slabkit {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kShortWait{500};
constexpr milliseconds kStopCheck{100};  // stop requests are honoured within this
constexpr size_t kChunk = 255;
// After the child has ended, a grandchild that inherited the pipe (an adb server) may
// hold it open for good: keep reading only while data arrives within the grace time,
// and never longer than the hard limit.
constexpr milliseconds kEndGrace{250};
constexpr milliseconds kEndLimit{3000};

const char kStartErrorText[] = "Could   not   execute   command   line! \r";

bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

std::string SearchPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t colon = dirs.find(':', start);
        std::string dir =
            dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!dir.empty() && dir.front() == '/') {  // relative entries would mean the working folder
            std::string candidate = dir + "/" + program;
            if (IsExecutableFile(candidate)) return candidate;
        }
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return {};
}

int PollTimeout(milliseconds wanted, const ChildProcess& child) {
    // Without an exit descriptor the end of the child is noticed by polling waitpid.
    if (child.ExitFd() < 0) wanted = std::min(wanted, milliseconds(10));
    return static_cast<int>(std::max<long long>(0, wanted.count()));
}

// Waits for output or the child's end; returns the revents of the output descriptor.
short WaitForOutputOrExit(const ChildProcess& child, milliseconds timeout) {
    pollfd fds[2];
    nfds_t count = 0;
    if (child.Output() >= 0) fds[count++] = {child.Output(), POLLIN, 0};
    if (child.ExitFd() >= 0 && !child.Exited()) fds[count++] = {child.ExitFd(), POLLIN, 0};
    int ready = poll(fds, count, PollTimeout(timeout, child));
    if (ready <= 0 || child.Output() < 0) return 0;
    return fds[0].revents;
}

// Reads at most one chunk; false at the end of the output or on an error.
bool ReadChunk(int fd, std::string& chunk) {
    char buffer[kChunk];
    ssize_t n;
    do {
        n = read(fd, buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    chunk.assign(buffer, static_cast<size_t>(n));
    return true;
}

// Everything already waiting in the pipe, without waiting for more.
void DrainAvailable(int fd, std::string& out) {
    std::string chunk;
    while (true) {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, 0) <= 0 || !(pfd.revents & (POLLIN | POLLHUP))) return;
        if (!ReadChunk(fd, chunk)) return;
        out += chunk;
    }
}

// Cuts at the first NUL and gives every line (CR LF, lone LF, lone CR) a CR LF end.
std::string NormaliseOutput(const std::string& raw) {
    const std::string text = raw.substr(0, raw.find('\0'));
    std::string result;
    if (text.empty()) return result;
    result.reserve(text.size() + text.size() / 8 + 2);
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            result += "\r\n";
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            ++i;
            if (i == text.size()) return result;  // ended by a line break: no extra line
            continue;
        }
        result += c;
        ++i;
    }
    result += "\r\n";
    return result;
}

std::string StartErrorMessage(const std::string& commandLine) {
    return kStartErrorText + commandLine;
}

std::vector<std::string> ResolvedArgv(const Command& command) {
    std::vector<std::string> argv = command.args;
    if (!argv.empty()) argv[0] = ResolveProgram(argv[0]);
    return argv;
}

std::string RunCommandImpl(const Command& command, bool waitForExit, std::stop_token stop) {
    ChildProcess child;
    int error = 0;
    if (command.args.empty() || !child.Start(ResolvedArgv(command), SpawnOptions{}, error)) {
        Trace("RunCommand: cannot start " + command.Text() + ": " + std::strerror(error));
        return {};
    }
    std::string raw;
    std::string chunk;
    const auto deadline = Clock::now() + kShortWait;
    while (!child.PollExit()) {
        milliseconds slice = kStopCheck;
        if (waitForExit) {
            if (stop.stop_requested()) break;
        } else {
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
            if (left <= milliseconds(0)) break;
            slice = std::min(slice, left + milliseconds(1));
        }
        const short events = WaitForOutputOrExit(child, slice);
        if (events & (POLLIN | POLLHUP)) {
            if (ReadChunk(child.Output(), chunk)) {
                raw += chunk;
            } else {
                child.CloseOutput();  // the end of the output; keep waiting for the child
            }
        }
    }
    if (child.Output() >= 0) DrainAvailable(child.Output(), raw);
    // A command still running goes on by itself: the reaper keeps draining its pipe
    // (so it is not killed by SIGPIPE mid-work) and its later output is dropped.
    child.Detach();
    return NormaliseOutput(raw);
}

std::string RunCommandToEndImpl(const Command& command, const std::string& commandLine) {
    ChildProcess child;
    int error = 0;
    if (command.args.empty() || !child.Start(ResolvedArgv(command), SpawnOptions{}, error)) {
        Trace("RunCommandToEnd: cannot start " + commandLine + ": " + std::strerror(error));
        throw CommandStartError(StartErrorMessage(commandLine));
    }
    std::string result = " ";
    std::string chunk;
    Clock::time_point graceEnd{}, hardEnd{};
    while (true) {
        milliseconds wait{60000};
        if (!child.Exited() && child.PollExit()) {
            graceEnd = Clock::now() + kEndGrace;
            hardEnd = Clock::now() + kEndLimit;
        }
        if (child.Exited()) {
            const auto now = Clock::now();
            wait = std::chrono::duration_cast<milliseconds>(std::min(graceEnd, hardEnd) - now);
            if (wait <= milliseconds(0)) break;
        }
        const short events = WaitForOutputOrExit(child, wait);
        if (!(events & (POLLIN | POLLHUP | POLLERR))) continue;
        if (!ReadChunk(child.Output(), chunk)) break;
        result.append(chunk, 0, chunk.find('\0'));  // a chunk is cut at its first NUL
        if (child.Exited()) graceEnd = Clock::now() + kEndGrace;
    }
    child.CloseOutput();
    child.WaitExit();
    return result;
}

}  // namespace

Command Command::Parse(const std::string& commandLine) {
    Command command;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (char c : commandLine) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord) command.args.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) command.args.push_back(word);
    return command;
}

std::string Command::Text() const {
    std::string text;
    for (const std::string& arg : args) {
        if (!text.empty()) text += ' ';
        if (arg.empty() || arg.find_first_of(" \t\"") != std::string::npos) {
            text += '"' + arg + '"';
        } else {
            text += arg;
        }
    }
    return text;
}

std::string ResolveProgram(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    if (program == "adb") {
        if (const char* simulator = std::getenv("SLABKIT_SIMULATOR");
            simulator != nullptr && *simulator != '\0') {
            return ProgramFolders().share + "simulator/adb";
        }
        const std::string beside = GetProgramFolder() + "adb";
        if (IsExecutableFile(beside)) return beside;
    }
    std::string found = SearchPath(program);
    return found.empty() ? program : found;
}

std::string AdbProgram() { return ResolveProgram("adb"); }

std::string RunCommand(const Command& command, bool waitForExit, std::stop_token stop) {
    return RunCommandImpl(command, waitForExit, stop);
}

std::string RunCommand(const std::string& commandLine, bool waitForExit, std::stop_token stop) {
    return RunCommandImpl(Command::Parse(commandLine), waitForExit, stop);
}

std::string RunCommandToEnd(const Command& command) {
    return RunCommandToEndImpl(command, command.Text());
}

std::string RunCommandToEnd(const std::string& commandLine) {
    return RunCommandToEndImpl(Command::Parse(commandLine), commandLine);
}

}  // namespace slabkit
