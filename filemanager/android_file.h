// Tablet folder listings: the records of the tablet's "ls -l -a" output, the listing
// of one folder over adb and the resolution of a link such as /sdcard.
// Tablet paths are UTF-8 byte strings: "/" + raw names joined with "/", "" for the root.
// Plain functions without state; call them on one thread (the file manager's).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "filemanager/tablet_adb.h"

namespace slabkit {

// One entry of a tablet folder listing.
struct TAndrFileInfo {
    std::string FileType;     // "-" regular file or "d" folder
    std::string Permissions;  // the nine letters, e.g. "rwxr-xr-x"
    std::string Extension;    // files: "." + text after the last "." of the name; else ""
    std::string Owner;
    std::string Group;
    int32_t Size = 0;         // files: the size column; 0 when not a 32-bit number; folders 0
    std::string DateTime;     // "2012-06-11 03:06"
    std::string BaseName;     // files: decoded name without Extension; folders: decoded name
    std::string DisplayName;  // BaseName + Extension: the decoded name shown to the user
    std::string RawName;      // the name exactly as listed; every tablet path is built from it

    bool IsFolder() const { return FileType == "d"; }
    bool IsFile() const { return FileType == "-"; }
};

// Entries in the order of the listing's lines; the list owns its records.
using TEntryList = std::vector<TAndrFileInfo>;

// The name as the user interface shows it: the name itself when it is valid UTF-8,
// the empty text otherwise.
std::string DecodeTabletName(std::string_view raw);
bool IsValidUtf8(std::string_view text);

// Appends one record per file or folder line of an "ls -l -a" output (CR LF lines).
// Links, devices, summary and error lines and lines of 20 bytes or fewer give nothing.
void ParseListing(const std::string& text, TEntryList& list);

// Empties the list (its records go with it).
void ClearEntryList(TEntryList& list);

// The lines of an "ls -l -a" output (or of adb's answer) that are no listing: what ls
// or adb said went wrong ("/x: No such file or directory", "opendir failed, Permission
// denied", "error: device offline"), trimmed and joined with "\n"; empty when none.
std::string ListingErrors(const std::string& text);

// Lists a tablet folder ("" means "/") and appends its entries. Returns false, leaving
// the list untouched, when no tablet is attached (the caller shows "设备未连接").
// `errors` (when given) receives ListingErrors of the answer.
// CommandStartError from the runner reaches the caller.
bool ListRemoteFolder(const TabletAdb& adb, const std::string& path, TEntryList& list,
                      std::string* errors = nullptr);

// Where the tablet path leads: busybox realpath first, then the " -> " target of
// "ls -l -d". A path that is no link (or cannot be resolved) resolves to itself.
// Empty when no tablet is attached.
std::string ResolveRemoteLink(const TabletAdb& adb, const std::string& path);

}  // namespace slabkit
