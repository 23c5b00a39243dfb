#include "filemanager/android_file.h"

#include <climits>

#include "filemanager/tablet_shell_quote.h"
#include "foundation/UGlobal.h"

namespace slabkit {

namespace {

// Blanks and control characters, as the listing's trimming understands them.
bool IsTrimmed(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

std::string Trim(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsTrimmed(text[begin])) ++begin;
    while (end > begin && IsTrimmed(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

std::string_view TrimLeftBlanks(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size() && text[begin] == ' ') ++begin;
    return text.substr(begin);
}

// Takes the next blank-separated column off `rest`. Without a blank the column is
// empty and `rest` stays whole.
std::string ReadColumn(std::string_view& rest) {
    size_t blank = rest.find(' ');
    if (blank == std::string_view::npos) return std::string();
    std::string column = Trim(rest.substr(0, blank));
    rest = TrimLeftBlanks(rest.substr(blank));
    return column;
}

// Decimal 32-bit integer; 0 for anything else (sizes of 2^31 bytes and more included).
int32_t ParseSize(const std::string& text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) return 0;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<int64_t>(INT32_MAX) + 1) return 0;
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return 0;
    return static_cast<int32_t>(value);
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t length;
        uint32_t code;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
        if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) ||
            (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string DecodeTabletName(std::string_view raw) {
    return IsValidUtf8(raw) ? std::string(raw) : std::string();
}

void ParseListing(const std::string& text, TEntryList& list) {
    std::vector<std::string> lines;
    SplitText(text, "\r\n", lines);
    for (const std::string& rawLine : lines) {
        if (rawLine.size() <= 20) continue;
        std::string line = Trim(rawLine);
        if (line.empty() || (line[0] != '-' && line[0] != 'd')) continue;

        TAndrFileInfo info;
        info.FileType = line.substr(0, 1);
        info.Permissions = Trim(std::string_view(line).substr(1, 9));
        std::string_view rest = line.size() > 10 ? std::string_view(line).substr(10)
                                                 : std::string_view();
        rest = TrimLeftBlanks(rest);
        info.Owner = ReadColumn(rest);
        info.Group = ReadColumn(rest);
        if (info.IsFile()) info.Size = ParseSize(ReadColumn(rest));
        std::string date = ReadColumn(rest);
        std::string time = ReadColumn(rest);
        info.DateTime = date + " " + time;
        info.RawName = Trim(rest);
        info.BaseName = DecodeTabletName(info.RawName);
        if (info.IsFile()) {
            info.Extension = GetFileExt(info.BaseName);
            info.BaseName.resize(info.BaseName.size() - info.Extension.size());
        }
        info.DisplayName = info.BaseName + info.Extension;
        list.push_back(std::move(info));
    }
}

void ClearEntryList(TEntryList& list) {
    list.clear();
}

bool ListRemoteFolder(const TabletAdb& adb, const std::string& path, TEntryList& list) {
    const std::string serial = adb.getSerial();
    if (serial.empty()) return false;
    const std::string folder = path.empty() ? "/" : path;
    ParseListing(adb.runToEnd(AdbShellCommand(serial, {"ls", "-l", "-a",
                                                       QuoteForTabletShell(folder)})),
                 list);
    return true;
}

std::string ResolveRemoteLink(const TabletAdb& adb, const std::string& path) {
    const std::string serial = adb.getSerial();
    if (serial.empty()) return std::string();
    const std::string quoted = QuoteForTabletShell(path);

    std::string real = Trim(adb.runToEnd(AdbShellCommand(serial, {"busybox", "realpath", quoted})));
    // An error text ("busybox: not found", "realpath: applet not found") holds a ":".
    if (real.find(':') != std::string::npos) real.clear();
    if (!real.empty()) return real;

    const std::string output = adb.runToEnd(AdbShellCommand(serial, {"ls", "-l", "-d", quoted}));
    const size_t arrow = output.size() > 14 ? output.find(" -> ", 14) : std::string::npos;
    if (arrow != std::string::npos) {
        std::string target = Trim(std::string_view(output).substr(arrow + 4));
        if (!target.empty()) return target;
    }
    // A real folder (not a link): the path itself is where it leads.
    return path;
}

}  // namespace slabkit
