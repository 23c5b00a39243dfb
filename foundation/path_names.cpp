/*
 * Checks names and relative paths by their bytes alone, without touching the file system.
 */
#include "foundation/path_names.h"

namespace slabkit {

bool IsPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

bool StaysInsideFolder(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string_view::npos) {
        return false;
    }
    size_t start = 0;
    // The loop runs up to start == size, so a trailing slash yields a final empty component;
    // "a/.." and "../b" both fail, "a/./b" passes.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (path.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

}  // namespace slabkit
