// Ctrl-C (SIGINT), SIGTERM and SIGHUP during a long command: the first one calls
// `onInterrupt` (on a watcher thread of its own), which asks the command to stop so it
// ends at its next stop point and cleans up after itself; a second one ends the program
// at once (scratch folders it leaves are removed at the next start). A command stopped
// this way ends with the exit code ExitCode() gives: 128 + the signal (130 for Ctrl-C,
// 143 for SIGTERM), as if the signal had ended it.
// Thread rules: one at a time per process; made and destroyed on the main thread. The
// handlers are in place from construction to destruction.
#pragma once

#include <functional>
#include <thread>

namespace slabkit::cli {

class TInterruptWatch {
  public:
    explicit TInterruptWatch(std::function<void()> onInterrupt);
    ~TInterruptWatch();
    TInterruptWatch(const TInterruptWatch&) = delete;
    TInterruptWatch& operator=(const TInterruptWatch&) = delete;

    // The first signal that arrived; 0 while none has.
    int Signal() const;
    // 128 + Signal(), or `otherwise` while no signal has arrived.
    int ExitCode(int otherwise) const;
    // The watched signals are ignored once the watch ends, instead of getting their
    // earlier handling back: for a command whose work is done and whose result must
    // not be lost to a late signal.
    void IgnoreFromNowOn();

  private:
    std::function<void()> onInterrupt_;
    std::thread watcher_;
};

}  // namespace slabkit::cli
