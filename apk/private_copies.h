// TPrivateCopies: the ASCII-named copies through which files with bytes >= 0x80 in
// their names are installed (adb of the tablets' era mishandles such names).
//
// The copies of one run live in one fresh folder made with mkdtemp (mode 0700) under
// the temporary folder, so no other user can plant a file or link in their way. Each
// copy is created exclusively (an existing path, link or not, is never followed or
// overwritten), in its own numbered sub-folder, so two picked files of one name get
// two copies; the copy's own name is the escaped file name. A copy is removed after
// its install (Release); the folder and whatever is left in it go with the object.
//
// Thread rules: one thread (the worker's) uses an object.
#pragma once

#include <string>

namespace slabkit {

class TPrivateCopies {
  public:
    // `parentFolder`: where the private folder is made (the temporary folder).
    explicit TPrivateCopies(std::string parentFolder);
    ~TPrivateCopies();
    TPrivateCopies(const TPrivateCopies&) = delete;
    TPrivateCopies& operator=(const TPrivateCopies&) = delete;

    // The path adb is given for `path`: `path` itself when its file name is ASCII,
    // else a new copy named EscapeNonAsciiName(name). False, with the reason in
    // `error`, when the copy could not be made.
    bool PathFor(const std::string& path, std::string& installPath, std::string& error);
    // Removes a copy made by PathFor and its sub-folder; an original path is left alone.
    void Release(const std::string& installPath);
    // The private folder ("" until the first copy was needed).
    const std::string& Folder() const { return folder_; }

  private:
    std::string parent_;
    std::string folder_;
    int next_ = 0;
};

// Copies `source` to `target`, creating `target` exclusively with mode 0600: a file or
// link already at `target` makes the copy fail and is left untouched. On failure no
// partial target remains and `error` holds the system's reason.
bool CopyFileExclusive(const std::string& source, const std::string& target, std::string& error);

}  // namespace slabkit
