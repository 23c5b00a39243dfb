// The progress display of slabkit-cli's long commands (flash, download), on stderr.
//
// On a terminal (stderr is a tty and TERM is not "dumb") one line is redrawn in place,
// at most 10 times a second. Anywhere else (a file, a pipe, a dumb terminal) nothing is
// redrawn: a line is written when the stage changes and when the work passes another
// tenth of its size. A measured line shows the share done, the bytes, the speed and the
// time left.
//
// Thread rules: one thread (the command's); the clock is injected for tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace slabkit::cli {

class TProgressLine {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds kRedrawInterval{100};

    explicit TProgressLine(
        std::FILE* out = stderr, bool redraws = StderrRedraws(),
        Clock clock = [] { return std::chrono::steady_clock::now(); });
    ~TProgressLine() { End(); }
    TProgressLine(const TProgressLine&) = delete;
    TProgressLine& operator=(const TProgressLine&) = delete;

    // stderr is a terminal that can redraw a line.
    static bool StderrRedraws();

    // A stage without a measure ("开始格式化设备"): a line of its own.
    void Stage(const std::string& text);
    // `done` of `total` bytes (total 0: unknown) in the stage `text`. The speed is the
    // caller's (bytes per second) or, when negative, the average since the first
    // update of this measure.
    void Update(const std::string& text, uint64_t done, uint64_t total, double bytesPerSecond = -1);
    // A line of its own that leaves the progress where it was (a failed attempt...).
    void Note(const std::string& text);
    // Draws the last update if a redraw was skipped and ends the line.
    void End();

    // How many lines or redraws were written (for tests).
    int Writes() const { return writes_; }

  private:
    std::string Text(const std::string& text, uint64_t done, uint64_t total, double speed) const;
    void Draw(const std::string& line);
    void CloseLine();

    std::FILE* out_;
    bool redraws_;
    Clock clock_;
    bool open_ = false;  // a redrawn line is on screen without its line end
    int writes_ = 0;
    // The measure under way.
    std::string stage_;
    int tenths_ = -1;
    bool measuring_ = false;
    std::chrono::steady_clock::time_point started_{};
    uint64_t startBytes_ = 0;
    std::chrono::steady_clock::time_point lastDraw_{};
    std::string pending_;  // the newest text not drawn yet (terminal)
};

// "0:07", "12:03", "1:02:03".
std::string DurationText(double seconds);

}  // namespace slabkit::cli
