// TScratchFolder: a private folder for one unpack, made fresh with mkdtemp (mode 0700)
// directly under the user's temporary folder (GetTempFolder), so no fixed or guessable
// path is ever followed. The folder is removed with everything in it when its owner
// lets it go; while it lives, it holds a lock on itself, which tells a later start that
// it is still in use. Once locked, it is marked as this program's own with a file
// (kScratchMarkName, holding kScratchMarkText) before anything else goes into it. A
// folder that cannot be locked or marked is removed at once by the call that made it.
//
// RemoveAbandonedScratchFolders runs at program start: it removes this user's scratch
// folders whose owner is gone (a crash, a kill). Only folders that carry the mark, owned
// by this user together with their mark, count; a folder merely named like one (the
// user's own, another program's) and a locked one are left alone.
//
// Thread rules: a TScratchFolder is owned by one thread at a time (shared_ptr hand-over
// is fine); both functions may run on any thread.
#pragma once

#include <memory>
#include <string>

namespace slabkit {

class TScratchFolder {
  public:
    // A new folder; null with `error` set when none can be made (no temporary folder,
    // no space, no permission, no lock); nothing is left behind then.
    static std::unique_ptr<TScratchFolder> Create(std::string* error = nullptr);
    ~TScratchFolder();
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    // The folder, without a trailing "/".
    const std::string& Path() const { return path_; }

  private:
    TScratchFolder(std::string path, int lockFd) : path_(std::move(path)), lockFd_(lockFd) {}
    std::string path_;
    int lockFd_;
};

// The name prefix of scratch folders inside the temporary folder (six random
// characters follow).
inline constexpr char kScratchPrefix[] = "Tovix-";

// The mark inside every scratch folder: a regular file of exactly this text. Its name
// never ends in ".img", so an unpacked image never meets it.
inline constexpr char kScratchMarkName[] = ".slabkit-scratch";
inline constexpr char kScratchMarkText[] = "slabkit scratch folder 1\n";

// Removes this user's marked scratch folders that no running program holds. Returns how
// many.
int RemoveAbandonedScratchFolders();

}  // namespace slabkit
