/*
 * Turns SIGINT, SIGTERM and SIGHUP into calls of a callback on an ordinary thread while a
 * TInterruptWatch exists. The signal handler only records the first signal, counts signals and
 * writes a byte to a pipe; the watcher thread reads that pipe and runs the callback. The
 * destructor restores the saved handlers and writes a quit byte to end the thread. The pipe ends,
 * counter, first signal and saved handlers are file-level state shared by every watch.
 */
#include "shell/cli/cli_interrupt.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace slabkit::cli {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr char kInterrupted = 'i';
constexpr char kQuit = 'q';

int wakeFds[2] = {-1, -1};
std::atomic<int> interrupts{0};
std::atomic<int> firstSignal{0};
struct sigaction previous[3];

// Async-signal-safe: a counter, a write, and for a second signal the default action.
void OnSignal(int signal) {
    int none = 0;
    // Only the first signal is stored; later ones fail the exchange.
    firstSignal.compare_exchange_strong(none, signal);
    // A second signal restores the default action and raises the signal again, so the process ends
    // at once.
    if (interrupts.fetch_add(1) > 0) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    const char byte = kInterrupted;
    [[maybe_unused]] ssize_t n = ::write(wakeFds[1], &byte, 1);
}

}  // namespace

TInterruptWatch::TInterruptWatch(std::function<void()> onInterrupt)
    : onInterrupt_(std::move(onInterrupt)) {
    // If the pipe cannot be made, no thread starts and no handlers are installed; the destructor
    // then returns at once.
    if (::pipe2(wakeFds, O_CLOEXEC) != 0) return;
    interrupts = 0;
    firstSignal = 0;
    watcher_ = std::thread([this] {
        char byte = 0;
        // The loop ends on the quit byte, on end of file or on a read error.
        while (::read(wakeFds[0], &byte, 1) == 1 && byte == kInterrupted) {
            std::fprintf(stderr, "\nslabkit-cli: stopping (press Ctrl-C again to quit at once)\n");
            if (onInterrupt_) onInterrupt_();
        }
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // Each previous handler is saved at the index of its signal, so the destructor can restore it.
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &previous[i]);
}

TInterruptWatch::~TInterruptWatch() {
    if (!watcher_.joinable()) return;
    // Handlers are restored before the quit byte is written.
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &previous[i], nullptr);
    const char byte = kQuit;
    [[maybe_unused]] ssize_t n = ::write(wakeFds[1], &byte, 1);
    watcher_.join();
    ::close(wakeFds[0]);
    ::close(wakeFds[1]);
    wakeFds[0] = wakeFds[1] = -1;
}

void TInterruptWatch::IgnoreFromNowOn() {
    // Overwrites the saved handlers, so after destruction these signals are ignored rather than
    // restored to their earlier handling.
    for (struct sigaction& action : previous) {
        action = {};
        action.sa_handler = SIG_IGN;
    }
}

int TInterruptWatch::Signal() const { return firstSignal.load(); }

int TInterruptWatch::ExitCode(int otherwise) const {
    const int signal = Signal();
    // SIGINT (2) gives 130 and SIGTERM (15) gives 143.
    return signal == 0 ? otherwise : 128 + signal;
}

}  // namespace slabkit::cli
