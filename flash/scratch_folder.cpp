#include "flash/scratch_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "foundation/UGlobal.h"
#include "foundation/trace.h"

namespace slabkit {

namespace {

// An open, locked handle on a folder; -1 when it cannot be opened or someone holds it.
int LockFolder(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void RemoveTree(const std::string& path) {
    std::error_code error;
    std::filesystem::remove_all(path, error);  // links inside are removed, never followed
    if (error) Trace("cannot remove scratch folder " + path + ": " + error.message());
}

}  // namespace

std::unique_ptr<TScratchFolder> TScratchFolder::Create(std::string* error) {
    const std::string base = GetTempFolder();
    // A folder removed by another start's clean-up between mkdtemp and the lock is
    // simply made again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string path = base + kScratchPrefix + "XXXXXX";
        if (::mkdtemp(path.data()) == nullptr) {
            const std::string why = std::strerror(errno);
            Trace("cannot make a scratch folder in " + base + ": " + why);
            if (error) *error = "cannot make a scratch folder in " + base + ": " + why;
            return nullptr;
        }
        const int fd = LockFolder(path);
        struct stat held {};
        if (fd >= 0 && ::fstat(fd, &held) == 0 && held.st_nlink > 0) {
            return std::unique_ptr<TScratchFolder>(new TScratchFolder(path, fd));
        }
        if (fd >= 0) ::close(fd);
    }
    if (error) *error = "cannot hold a scratch folder in " + base;
    return nullptr;
}

TScratchFolder::~TScratchFolder() {
    RemoveTree(path_);
    ::close(lockFd_);
}

int RemoveAbandonedScratchFolders() {
    const std::string base = GetTempFolder();
    DIR* dir = ::opendir(base.c_str());
    if (dir == nullptr) return 0;
    const size_t prefixLength = std::strlen(kScratchPrefix);
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != prefixLength + 6 || name.compare(0, prefixLength, kScratchPrefix) != 0)
            continue;
        const std::string path = base + name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != ::geteuid())
            continue;
        const int fd = LockFolder(path);
        if (fd < 0) continue;  // a running program holds it
        Trace("removing abandoned scratch folder " + path);
        RemoveTree(path);
        ::close(fd);
        ++removed;
    }
    ::closedir(dir);
    return removed;
}

}  // namespace slabkit
