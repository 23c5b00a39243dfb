#include "apk/escape_non_ascii_names.h"

#include <filesystem>
#include <system_error>

#include "foundation/trace.h"

namespace slabkit {

std::string EscapeNonAsciiName(const std::string& name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(name.size());
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            escaped += c;
        } else {
            escaped += '_';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0x0F];
        }
    }
    return escaped;
}

void EscapeNonAsciiNames(std::vector<std::string>& paths, const std::string& tempFolder) {
    for (std::string& path : paths) {
        const size_t slash = path.rfind('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        const std::string escaped = EscapeNonAsciiName(name);
        if (escaped == name) continue;
        const std::string copy = tempFolder + escaped;
        std::error_code error;
        std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing,
                                   error);
        if (error) Trace("install: could not copy " + path + " to " + copy + ": " + error.message());
        path = copy;
    }
}

}  // namespace slabkit
