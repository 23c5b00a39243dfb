// Local file names of download tasks. They are relative to the work folder and must
// stay inside it whatever a URL or a page hands us. Pure functions, any thread.
#pragma once

#include <cstdint>
#include <string>

namespace slabkit {

// `name` with "\" turned into "/" when it is a plain relative path that stays under
// its folder (no empty, "." or ".." part, not absolute, no NUL); empty otherwise.
std::string SafeLocalFileName(const std::string& name);

// The file name part of `url` (after its last "/", query and fragment dropped) made
// safe as one path component; "download" when nothing usable is left.
std::string UrlLocalFileName(const std::string& url);

// The name a queued catalog item gets: "ROM/" for category 1, else "APK/", then
// category, "-", page ID, "_" and the URL's file name (no ".td").
std::string TaskLocalFileName(int category, int64_t pageId, const std::string& url);

// Task ID of a queued catalog item: page ID + category x 1000000.
int64_t CatalogTaskId(int category, int64_t pageId);

}  // namespace slabkit
