/*
 * Turns the tablet's "ls -l -a" text into TAndrFileInfo records and sorts out the lines that are
 * no listing as error text. ListRemoteFolder runs that ls through adb for one folder and hands the
 * same output to ParseListing and ListingErrors. ResolveRemoteLink asks busybox realpath first and
 * falls back on the " -> " part of "ls -l -d". Each entry keeps its raw name for building paths;
 * the name shown comes from IsValidUtf8. The helpers in the unnamed namespace cut blank-separated
 * columns from string_views of a line.
 */
#include "filemanager/android_file.h"

#include "filemanager/tablet_shell_quote.h"
#include "foundation/UGlobal.h"

namespace slabkit {

namespace {

std::string TrimView(std::string_view text) { return Trim(std::string(text)); }

std::string_view TrimLeftBlanks(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size() && text[begin] == ' ') ++begin;
    return text.substr(begin);
}

// Takes the next blank-separated column off `rest`. Without a blank the column is
// empty and `rest` stays whole.
std::string ReadColumn(std::string_view& rest) {
    // Example: rest "root  root 1024 ..." returns "root" and leaves rest at "root 1024 ...", with
    // the run of blanks dropped. A last column with no blank after it comes back empty, so the
    // name is taken from rest itself, not through ReadColumn.
    size_t blank = rest.find(' ');
    if (blank == std::string_view::npos) return std::string();
    std::string column = TrimView(rest.substr(0, blank));
    rest = TrimLeftBlanks(rest.substr(blank));
    return column;
}

// The lines of a text; CR LF, LF and CR each end one.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        // A CR LF pair ends the line at CR and then adds an empty line at LF. Callers that skip
        // empty lines, as ListingErrors does, therefore see each line once.
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(line));
            line.clear();
        } else {
            line += c;
        }
    }
    // A last line with no line end is kept; an empty tail adds nothing.
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

// "drwxr-xr-x ...", "-rw-r--r-- ...", "lrwxrwxrwx ...": a type letter and nine
// permission letters, then a blank.
bool IsListingLine(const std::string& line) {
    // Needs at least 11 bytes: the type letter, nine permission letters and the blank at index 10.
    // Links, devices, pipes and sockets count as listing lines here, so they are not reported as
    // errors, even though ParseListing keeps none of them.
    if (line.size() < 11 || std::string("-dlcbps").find(line[0]) == std::string::npos) return false;
    for (size_t i = 1; i < 10; ++i) {
        if (std::string("rwxsStT-").find(line[i]) == std::string::npos) return false;
    }
    return line[10] == ' ';
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t length;
        uint32_t code;
        // ASCII bytes stand alone. Leading bytes 0x80 to 0xC1 fall to the final else: 0x80 to 0xBF
        // are continuation bytes, and 0xC0 and 0xC1 could only start overlong two-byte forms.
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
        // A sequence cut off by the end of the text fails.
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits. Example: E4 B8 AD gives 0x4, then 0x138, then
            // 0x4E2D, which passes the checks below.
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
    // A single bad sequence empties the whole name rather than replacing bytes. Such an entry
    // shows a blank name, while RawName still addresses it.
    return IsValidUtf8(raw) ? std::string(raw) : std::string();
}

void ParseListing(const std::string& text, TEntryList& list) {
    // Lines are cut at CR LF in place: a listing of a big folder is megabytes, and
    // copying every line first costs more than parsing it.
    std::vector<std::string_view> lines;
    const std::string_view all(text);
    for (size_t begin = 0;;) {
        // The views point into text, which must outlive the loop. A text with no CR LF becomes one
        // view of the whole text, and a trailing CR LF adds a final empty view.
        const size_t end = all.find("\r\n", begin);
        lines.push_back(all.substr(begin, end == std::string_view::npos ? end : end - begin));
        if (end == std::string_view::npos) break;
        begin = end + 2;
    }
    if (list.empty()) list.reserve(lines.size());  // appending keeps the usual growth
    for (const std::string_view rawLine : lines) {
        // The length test runs before trimming. Only lines starting with '-' or 'd' go on, so
        // links, devices, the summary line and error lines give no record.
        if (rawLine.size() <= 20) continue;
        std::string line = TrimView(rawLine);
        if (line.empty() || (line[0] != '-' && line[0] != 'd')) continue;

        TAndrFileInfo info;
        info.FileType = line.substr(0, 1);
        info.Permissions = TrimView(std::string_view(line).substr(1, 9));
        std::string_view rest =
            line.size() > 10 ? std::string_view(line).substr(10) : std::string_view();
        rest = TrimLeftBlanks(rest);
        info.Owner = ReadColumn(rest);
        info.Group = ReadColumn(rest);
        // A size column is read only for files, so for a folder line the column after the group is
        // taken as the date.
        if (info.IsFile()) info.Size = ParseDecimal(ReadColumn(rest));  // 2^31 and more: 0
        std::string date = ReadColumn(rest);
        std::string time = ReadColumn(rest);
        info.DateTime = date + " " + time;
        // Example: "-rw-r--r-- root root 1024 2012-06-11 03:06 a b.txt" gives Owner and Group
        // "root", Size 1024, DateTime "2012-06-11 03:06" and RawName "a b.txt". The inner blank
        // survives because the name is the untouched rest of the line.
        info.RawName = TrimView(rest);
        info.BaseName = DecodeTabletName(info.RawName);
        if (info.IsFile()) {
            info.Extension = GetFileExt(info.BaseName);
            // The extension is cut off the end of BaseName by its length, so BaseName + Extension
            // gives back the decoded name for DisplayName.
            info.BaseName.resize(info.BaseName.size() - info.Extension.size());
        }
        info.DisplayName = info.BaseName + info.Extension;
        list.push_back(std::move(info));
    }
}

void ClearEntryList(TEntryList& list) { list.clear(); }

std::string ListingErrors(const std::string& text) {
    std::string errors;
    for (const std::string& raw : SplitLines(text)) {
        const std::string line = Trim(raw);
        // Skips empty lines, the "total N" summary and any line shaped like an entry, links and
        // devices included. Whatever is left counts as something ls or adb reported.
        if (line.empty() || line.rfind("total ", 0) == 0 || IsListingLine(line)) continue;
        errors += (errors.empty() ? "" : "\n") + line;
    }
    return errors;
}

bool ListRemoteFolder(const TabletAdb& adb, const std::string& path, TEntryList& list,
                      std::string* errors) {
    const std::string serial = adb.getSerial();
    // No serial means no tablet: false is returned before any command runs, and the list is left
    // as it was.
    if (serial.empty()) return false;
    const std::string folder = path.empty() ? "/" : path;
    const std::string output = adb.runToEnd(AdbShellCommand(
        serial, {"ls", "-l", "-a", QuoteForTabletShell(TabletPathArgument(folder))}));
    // One output feeds both the entries and the error text, so a folder that is only partly
    // readable can give entries and errors together.
    ParseListing(output, list);
    if (errors) *errors = ListingErrors(output);
    return true;
}

std::string ResolveRemoteLink(const TabletAdb& adb, const std::string& path) {
    const std::string serial = adb.getSerial();
    if (serial.empty()) return std::string();
    const std::string quoted = QuoteForTabletShell(TabletPathArgument(path));

    std::string real = Trim(adb.runToEnd(AdbShellCommand(serial, {"busybox", "realpath", quoted})));
    // An error text ("busybox: not found", "realpath: applet not found") holds a ":".
    if (real.find(':') != std::string::npos) real.clear();
    if (!real.empty()) return real;

    const std::string output = adb.runToEnd(AdbShellCommand(serial, {"ls", "-l", "-d", quoted}));
    // The arrow is searched for only past offset 14, in the columns after the type and
    // permissions. Example: "lrwxrwxrwx root root 2012-06-11 03:06 sdcard -> /mnt/sdcard" gives
    // "/mnt/sdcard".
    const size_t arrow = output.size() > 14 ? output.find(" -> ", 14) : std::string::npos;
    if (arrow != std::string::npos) {
        std::string target = Trim(output.substr(arrow + 4));
        if (!target.empty()) return target;
    }
    // A real folder (not a link): the path itself is where it leads.
    return path;
}

}  // namespace slabkit
