/*
 * Formats durations and draws the long commands' progress on a stream. Stage and Note write whole
 * lines, closing any open redrawn line first. Update builds the text through Text, then either
 * redraws it in place, throttled to kRedrawInterval with the newest skipped text kept in pending_,
 * or writes a new line only on a new stage or a higher tenth. End draws whatever was skipped and
 * closes the line; the destructor calls it.
 */
#include "shell/cli/cli_progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/UGlobal.h"

namespace slabkit::cli {

std::string DurationText(double seconds) {
    // Rounds to the nearest second and clamps negatives to zero: 3723.4 s gives 3723, shown as
    // "1:02:03", and 59.6 s gives 60, shown as "1:00".
    const long long total = seconds < 0 ? 0 : static_cast<long long>(seconds + 0.5);
    char text[32];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                      total % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    }
    return text;
}

TProgressLine::TProgressLine(std::FILE* out, bool redraws, Clock clock)
    : out_(out), redraws_(redraws), clock_(std::move(clock)) {}

bool TProgressLine::StderrRedraws() {
    const char* term = std::getenv("TERM");
    return ::isatty(STDERR_FILENO) == 1 && !(term && std::strcmp(term, "dumb") == 0);
}

void TProgressLine::Stage(const std::string& text) {
    CloseLine();
    pending_.clear();
    std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
    ++writes_;
    stage_ = text;
    measuring_ = false;
    tenths_ = -1;
}

void TProgressLine::Update(const std::string& text, uint64_t done, uint64_t total,
                           double bytesPerSecond) {
    const auto now = clock_();
    // The measure starts at the last update with nothing done yet (a flash's stages
    // before its first block), so waiting is not counted as slowness.
    if (!measuring_) {
        // A fresh measure, after Stage or at the first update, forgets the last tenth and draw
        // time of the previous one, so its first update is not held back by them.
        tenths_ = -1;
        lastDraw_ = {};
    }
    if (!measuring_ || done == 0) {
        measuring_ = true;
        started_ = now;
        startBytes_ = done;
    }
    double speed = bytesPerSecond;
    if (speed < 0) {
        const double seconds = std::chrono::duration<double>(now - started_).count();
        // No average is given before half a second has passed; 5,000,000 bytes in 2 s since the
        // start gives 2.5 MB/s. A done below startBytes_ gives 0 instead of an unsigned wrap.
        speed = seconds >= 0.5 && done >= startBytes_ ? double(done - startBytes_) / seconds : 0;
    }
    const std::string line = Text(text, done, total, speed);
    const bool newStage = text != stage_;
    stage_ = text;
    // The tenth of the work done, capped at 10: 450 of 1000 bytes gives 4; -1 when the total is
    // unknown.
    const int tenths = total > 0 ? static_cast<int>(std::min<uint64_t>(done * 10 / total, 10)) : -1;
    if (redraws_) {
        // A stage change is drawn at once; otherwise a line within 100 ms of the last draw is only
        // kept in pending_ for a later draw or End.
        if (!newStage && lastDraw_ != std::chrono::steady_clock::time_point{} &&
            now - lastDraw_ < kRedrawInterval) {
            pending_ = line;
            return;
        }
        lastDraw_ = now;
        Draw(line);
        return;
    }
    // Without redraws a line is written only on a new stage or a higher tenth, so a file or pipe
    // gets about one line per tenth instead of one per update.
    if (!newStage && tenths <= tenths_) return;
    tenths_ = std::max(tenths, tenths_);
    Draw(line);
}

void TProgressLine::Note(const std::string& text) {
    CloseLine();
    std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
    ++writes_;
    lastDraw_ = {};  // the progress is drawn again at the next update
}

void TProgressLine::End() {
    if (!pending_.empty()) Draw(std::string(pending_));  // Draw empties pending_
    CloseLine();
}

void TProgressLine::Draw(const std::string& line) {
    pending_.clear();
    ++writes_;
    if (redraws_) {
        // The carriage return and erase-to-end-of-line escape overwrite the previous line; the
        // line end is left off, and open_ tells CloseLine to add it.
        std::fprintf(out_, "\r\033[K%s", line.c_str());
        open_ = true;
    } else {
        std::fprintf(out_, "%s\n", line.c_str());
    }
    std::fflush(out_);
}

void TProgressLine::CloseLine() {
    if (!open_) return;
    std::fprintf(out_, "\n");
    std::fflush(out_);
    open_ = false;
}

std::string TProgressLine::Text(const std::string& text, uint64_t done, uint64_t total,
                                double speed) const {
    std::string line;
    if (total > 0) {
        constexpr int kWidth = 20;
        const uint64_t shown = std::min(done, total);
        // 3 of 8 MB gives 3*20/8 = 7 hashes and 13 dots, 37%; done is capped at total so a count
        // beyond the size shows a full bar.
        const int filled = static_cast<int>(shown * kWidth / total);
        std::string bar(static_cast<size_t>(filled), '#');
        bar.resize(kWidth, '.');
        char percent[16];
        std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(shown * 100 / total));
        line = "[" + bar + "] " + percent + "  " + FormatSize(static_cast<int64_t>(done)) + " / " +
               FormatSize(static_cast<int64_t>(total));
    } else {
        line = FormatSize(static_cast<int64_t>(done));
    }
    if (speed > 0) {
        line += "  " + FormatSpeed(speed);
        if (total > done) line += "  " + DurationText(double(total - done) / speed) + " left";
    }
    if (!text.empty()) line += "  " + text;
    return line;
}

}  // namespace slabkit::cli
