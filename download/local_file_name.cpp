/*
 * Builds the relative file names of download tasks: SafeLocalFileName checks a given path part by
 * part, and TaskLocalFileName composes one from category, page ID and the file name
 * UrlLocalFileName cuts from a URL.
 */
#include "download/local_file_name.h"

#include <algorithm>

#include "foundation/path_names.h"

namespace slabkit {

std::string SafeLocalFileName(const std::string& name) {
    std::string path = name;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty()) return {};
    size_t begin = 0;
    // The loop runs up to begin == size, so a trailing '/' also checks an empty last part: "a/"
    // yields "a" and "".
    while (begin <= path.size()) {
        size_t end = path.find('/', begin);
        if (end == std::string::npos) end = path.size();
        if (!IsPlainName(std::string_view(path).substr(begin, end - begin))) return {};
        begin = end + 1;
    }
    return path;
}

std::string UrlLocalFileName(const std::string& url) {
    std::string name = url.substr(0, url.find_first_of("?#"));
    size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    std::replace(name.begin(), name.end(), '\\', '_');
    name.erase(std::remove(name.begin(), name.end(), '\0'), name.end());
    if (!IsPlainName(name)) return "download";
    return name;
}

std::string TaskLocalFileName(int category, int64_t pageId, const std::string& url) {
    return std::string(category == 1 ? "ROM/" : "APK/") + std::to_string(category) + "-" +
           std::to_string(pageId) + "_" + UrlLocalFileName(url);
}

int64_t CatalogTaskId(int category, int64_t pageId) {
    // Category 2 with page 17 gives 2000017.
    return pageId + static_cast<int64_t>(category) * 1000000;
}

}  // namespace slabkit
