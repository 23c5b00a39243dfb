#include "foundation/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "foundation/UGlobal.h"
#include "foundation/ascii_text.h"
#include "foundation/write_all.h"

namespace slabkit {
namespace {

// The file's lines without their line ends; false when it exists but cannot be read.
// A missing file gives no lines and true.
bool ReadLines(const std::string& path, std::vector<std::string>& lines, bool& crlf) {
    lines.clear();
    crlf = false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return errno == ENOENT;
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            crlf = true;
        }
        lines.push_back(std::move(line));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return true;
}

// "[name]" -> name; false for other lines.
bool SectionName(const std::string& line, std::string& name) {
    std::string trimmed = Trim(line);
    if (trimmed.size() < 2 || trimmed.front() != '[') return false;
    size_t close = trimmed.find(']');
    if (close == std::string::npos) return false;
    name = Trim(trimmed.substr(1, close - 1));
    return true;
}

// "key=value" -> key, value (both trimmed); false for lines without "=" and comments.
bool KeyValue(const std::string& line, std::string& key, std::string& value) {
    std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';') return false;
    size_t eq = trimmed.find('=');
    if (eq == std::string::npos) return false;
    key = Trim(trimmed.substr(0, eq));
    value = Trim(trimmed.substr(eq + 1));
    return true;
}

// Replaces the file in one step, so a reader never sees a half-written file and a
// failed write leaves the old content in place.
bool ReplaceFile(const std::string& path, const std::string& content) {
    std::string temp = path + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return false;
    struct stat old {};
    fchmod(fd, stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
    bool ok = WriteAll(fd, content);
    ok = (close(fd) == 0) && ok;
    if (ok) ok = std::rename(name.data(), path.c_str()) == 0;
    if (!ok) unlink(name.data());
    return ok;
}

}  // namespace

std::string IniReadString(const std::string& path, const std::string& section,
                          const std::string& key, const std::string& defaultValue) {
    std::vector<std::string> lines;
    bool crlf = false;
    if (!ReadLines(path, lines, crlf)) return defaultValue;
    bool inSection = false;
    std::string name, k, v;
    for (const std::string& line : lines) {
        if (SectionName(line, name)) {
            inSection = EqualsIgnoringAsciiCase(name, section);
        } else if (inSection && KeyValue(line, k, v) && EqualsIgnoringAsciiCase(k, key)) {
            return v;
        }
    }
    return defaultValue;
}

bool IniWriteString(const std::string& path, const std::string& section, const std::string& key,
                    const std::string& value) {
    // A line break inside a name or value would write extra lines (other keys, other
    // sections) into the file; such a write is refused and the old value kept.
    for (const std::string* text : {&section, &key, &value}) {
        if (text->find_first_of("\r\n") != std::string::npos) return false;
    }
    std::vector<std::string> lines;
    bool crlf = false;
    // An existing file we cannot read must not be replaced by one holding a single key.
    if (!ReadLines(path, lines, crlf)) return false;
    const std::string entry = key + "=" + Trim(value);
    bool inSection = false;
    bool sectionFound = false;
    size_t insertAt = lines.size();
    bool written = false;
    std::string name, k, v;
    for (size_t i = 0; i < lines.size() && !written; ++i) {
        if (SectionName(lines[i], name)) {
            if (inSection) break;  // end of our section, key not found
            inSection = EqualsIgnoringAsciiCase(name, section);
            if (inSection) {
                sectionFound = true;
                insertAt = i + 1;
            }
        } else if (inSection) {
            if (KeyValue(lines[i], k, v) && EqualsIgnoringAsciiCase(k, key)) {
                lines[i] = entry;
                written = true;
            } else if (!Trim(lines[i]).empty()) {
                insertAt = i + 1;
            }
        }
    }
    if (!written) {
        if (sectionFound) {
            lines.insert(lines.begin() + static_cast<long>(insertAt), entry);
        } else {
            while (!lines.empty() && Trim(lines.back()).empty()) lines.pop_back();
            lines.push_back("[" + section + "]");
            lines.push_back(entry);
        }
    }
    const char* eol = crlf ? "\r\n" : "\n";
    std::string content;
    for (const std::string& line : lines) content += line + eol;
    return ReplaceFile(path, content);
}

}  // namespace slabkit
