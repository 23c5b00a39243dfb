/*
 * Start spawns argv[0] with posix_spawn, routing stdin to /dev/null or a pipe and stdout plus
 * stderr to one pipe, to /dev/null or to our own, and stores the pid and the parent's descriptors
 * in the ChildProcess. The owner reads Output, writes Input and finishes with PollExit, WaitExit,
 * Kill or Detach. Detach hands the pid and the output pipe to a detached thread running
 * DrainAndReap. exited_ marks a child already reaped or handed off, so every later wait method
 * returns at once.
 */
#include "foundation/process_spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <thread>
#include <utility>

extern char** environ;

namespace slabkit {
namespace {

void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Gives a pidfd, readable once the child ends, where pidfd_open exists and succeeds, else -1; it
// is set close-on-exec so later children do not inherit it.
int OpenExitFd(pid_t pid) {
#ifdef SYS_pidfd_open
    long fd = syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(fd);
    }
#endif
    return -1;
}

// After the child has ended, a grandchild that inherited the pipe (an adb server) may
// hold it open for good: keep reading only while data arrives within the grace time,
// and never longer than the hard limit.
constexpr int kEndGraceMs = 250;
constexpr int kEndLimitMs = 3000;

// ECHILD also counts as reaped: there is then no such child left to wait for.
bool Reaped(pid_t pid) {
    int status = 0;
    pid_t got;
    do {
        got = waitpid(pid, &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    return got == pid || (got < 0 && errno == ECHILD);
}

long long NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The background reaper of a detached child: discards its output until the pipe
// ends (or, once the child has ended, goes quiet), then reaps it.
void DrainAndReap(pid_t pid, int output, int exitFd) {
    char buffer[4096];
    bool ended = false;
    long long graceEnd = 0, hardEnd = 0;
    while (output >= 0) {
        if (!ended && Reaped(pid)) {
            ended = true;
            graceEnd = NowMs() + kEndGraceMs;
            hardEnd = NowMs() + kEndLimitMs;
        }
        // With a pidfd, poll sleeps until output arrives or the child ends; without one it wakes
        // every 10 ms to retry Reaped.
        int timeout = exitFd >= 0 ? -1 : 10;  // without an exit descriptor, poll waitpid
        if (ended) {
            // After the end, each wait stops at the earlier deadline: output arriving 2900 ms
            // after the end pushes graceEnd to 3150 ms, but the loop still stops at 3000.
            const long long left = std::min(graceEnd, hardEnd) - NowMs();
            if (left <= 0) break;
            timeout = static_cast<int>(left);
        }
        pollfd fds[2] = {{output, POLLIN, 0}, {exitFd, POLLIN, 0}};
        // Once the child is reaped, the pidfd is left out of poll, since it stays readable and
        // would end each poll at once.
        const nfds_t count = (!ended && exitFd >= 0) ? 2 : 1;
        if (poll(fds, count, timeout) <= 0) continue;
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = read(output, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the output has ended
        if (ended) graceEnd = NowMs() + kEndGraceMs;
    }
    CloseFd(output);
    CloseFd(exitFd);
    // The pipe can close while the child still runs, so the child is then waited for without
    // limit.
    if (!ended) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

}  // namespace

ChildProcess::~ChildProcess() {
    CloseFd(output_);
    CloseFd(input_);
    CloseFd(exitFd_);
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const SpawnOptions& options,
                         int& error) {
    error = 0;
    // posix_spawn does not search PATH, so only a path is accepted; a bare name fails with ENOENT.
    if (argv.empty() || argv[0].find('/') == std::string::npos) {
        error = ENOENT;  // bare names were not found on the search path
        return false;
    }
    int outPipe[2] = {-1, -1};
    int inPipe[2] = {-1, -1};
    if (options.output == ChildOutput::Pipe && pipe2(outPipe, O_CLOEXEC) != 0) {
        error = errno;
        return false;
    }
    if (options.input == ChildInput::Pipe && pipe2(inPipe, O_CLOEXEC) != 0) {
        error = errno;
        CloseFd(outPipe[0]);
        CloseFd(outPipe[1]);
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.input == ChildInput::Pipe) {
        posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    if (options.output == ChildOutput::Pipe) {
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 2);
    } else if (options.output == ChildOutput::Null) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }

    // The child starts with no blocked signals and SIGPIPE at its default, whatever
    // the calling thread had.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.newSession) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attr, flags);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);

    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawn returns its error number rather than setting errno.
    error = posix_spawn(&pid, argv[0].c_str(), &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);

    // The child's ends are closed here either way, so end-of-file on the output pipe comes once
    // the child and its descendants close theirs; on failure the parent's ends go too and the
    // object stays unchanged.
    CloseFd(outPipe[1]);
    CloseFd(inPipe[0]);
    if (error != 0) {
        CloseFd(outPipe[0]);
        CloseFd(inPipe[1]);
        return false;
    }
    pid_ = pid;
    output_ = outPipe[0];
    input_ = inPipe[1];
    exitFd_ = OpenExitFd(pid);
    exited_ = false;
    return true;
}

void ChildProcess::CloseOutput() { CloseFd(output_); }
void ChildProcess::CloseInput() { CloseFd(input_); }

bool ChildProcess::PollExit() {
    if (exited_ || pid_ <= 0) return exited_;
    int status = 0;
    pid_t got = waitpid(pid_, &status, WNOHANG);
    if (got == pid_ || (got < 0 && errno == ECHILD)) exited_ = true;
    return exited_;
}

void ChildProcess::WaitExit() {
    if (exited_ || pid_ <= 0) return;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    exited_ = true;
}

void ChildProcess::Detach() {
    if (exited_ || pid_ <= 0) {
        CloseOutput();
        return;
    }
    const pid_t pid = pid_;
    // Both descriptors move to the thread and become -1 here, so the destructor cannot close them
    // under it; the input pipe stays with the object.
    const int output = std::exchange(output_, -1);
    const int exitFd = std::exchange(exitFd_, -1);
    std::thread([pid, output, exitFd] { DrainAndReap(pid, output, exitFd); }).detach();
    exited_ = true;  // no longer ours to wait for
}

void ChildProcess::Kill() {
    if (exited_ || pid_ <= 0) return;
    kill(pid_, SIGKILL);
    WaitExit();
}

}  // namespace slabkit
