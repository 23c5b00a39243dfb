#include "apk/adb_answers.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "apk/apk_texts.h"
#include "foundation/ascii_text.h"

namespace slabkit {

namespace {

std::string Trim(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

// The non-empty lines of the output, trimmed (CR LF, LF and CR all end a line).
std::vector<std::string> Lines(const std::string& output) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : output) {
        if (c == '\r' || c == '\n') {
            if (std::string trimmed = Trim(line); !trimmed.empty()) lines.push_back(trimmed);
            line.clear();
        } else {
            line += c;
        }
    }
    if (std::string trimmed = Trim(line); !trimmed.empty()) lines.push_back(trimmed);
    return lines;
}

bool StartsWith(const std::string& text, const std::string& head) {
    return text.compare(0, head.size(), head) == 0;
}

bool ContainsNoCase(const std::string& text, const std::string& word) {
    return AsciiLower(text).find(AsciiLower(word)) != std::string::npos;
}

// "error: X" and "adb: error: X" give X.
bool AdbError(const std::string& line, std::string& message) {
    for (const char* head : {"error:", "adb: error:"}) {
        if (StartsWith(line, head)) {
            message = Trim(line.substr(std::string(head).size()));
            if (message.empty()) message = line;
            return true;
        }
    }
    return false;
}

// A line that tells of a failure in adb's or the tablet's words.
bool FailureLine(const std::string& line) {
    for (const char* word :
         {"failed", "does not exist", "cannot ", "can't ", "permission denied", "no such file",
          "not found", "no space", "unrecognized option", "unknown option", "usage:"}) {
        if (ContainsNoCase(line, word)) return true;
    }
    return false;
}

// The first adb error or failure line; empty when there is none.
std::string ErrorOf(const std::vector<std::string>& lines) {
    std::string message;
    for (const std::string& line : lines)
        if (AdbError(line, message)) return message;
    for (const std::string& line : lines)
        if (FailureLine(line)) return line;
    return std::string();
}

}  // namespace

TAdbAnswer ReadInstallAnswer(const std::string& output) {
    const std::vector<std::string> lines = Lines(output);
    if (lines.empty()) return {false, apk_texts::kReasonNoAnswer};
    for (const std::string& line : lines) {
        // "Failure [CODE]" opens the line (old adb) or follows "...: " (newer adb's
        // "adb: failed to install x.apk: Failure [CODE: text]").
        size_t failure = StartsWith(line, "Failure") ? 0 : line.find(": Failure");
        if (failure == std::string::npos) continue;
        if (failure != 0) failure += 2;
        const size_t open = line.find('[', failure);
        const size_t close = line.rfind(']');
        if (open != std::string::npos && close != std::string::npos && close > open + 1)
            return {false, Trim(line.substr(open + 1, close - open - 1))};
        return {false, Trim(line.substr(failure))};
    }
    for (const std::string& line : lines)
        if (line == "Success") return {true, std::string()};
    const std::string error = ErrorOf(lines);
    return {false, error.empty() ? lines.back() : error};
}

TAdbAnswer ReadPullAnswer(const std::string& output, bool targetExists) {
    const std::vector<std::string> lines = Lines(output);
    std::string message;
    for (const std::string& line : lines)
        if (AdbError(line, message)) return {false, message};
    // Newer adb names the pulled file in its summary ("...: 1 file pulled, 0 skipped."),
    // so a package named "failed" must not count against it.
    const bool summary = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find(" pulled") != std::string::npos;
    });
    if (summary && targetExists) return {true, std::string()};
    const std::string error = ErrorOf(lines);
    if (!error.empty()) return {false, error};
    if (!targetExists)
        return {false, lines.empty() ? apk_texts::kReasonNoAnswer : apk_texts::kReasonNotSaved};
    return {true, std::string()};
}

TAdbAnswer ReadPushAnswer(const std::string& output) {
    const std::vector<std::string> lines = Lines(output);
    std::string message;
    for (const std::string& line : lines)
        if (AdbError(line, message)) return {false, message};
    // Newer adb names the pushed file in its summary ("x: 1 file pushed, 0 skipped."), so
    // a file named "failed" must not count against it.
    const bool summary = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find(" pushed") != std::string::npos ||
               line.find(" bytes in ") != std::string::npos;
    });
    const std::string error = ErrorOf(lines);
    if (!error.empty() && !summary) return {false, error};
    if (lines.empty()) return {false, apk_texts::kReasonNoAnswer};
    if (!summary) return {false, lines.back()};
    return {true, std::string()};
}

}  // namespace slabkit
