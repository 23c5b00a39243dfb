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

constexpr size_t kMarkLength = sizeof(kScratchMarkText) - 1;

// An open handle on a folder (never through a link); -1 with errno set when it cannot
// be opened.
int OpenFolder(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Takes the folder's lock without waiting; false with errno set when someone holds it
// or the file system cannot lock.
bool Lock(int folderFd) { return ::flock(folderFd, LOCK_EX | LOCK_NB) == 0; }

void RemoveTree(const std::string& path) {
    std::error_code error;
    std::filesystem::remove_all(path, error);  // links inside are removed, never followed
    if (error) Trace("cannot remove scratch folder " + path + ": " + error.message());
}

// Writes the mark into the open folder; the reason when it cannot.
std::string WriteMark(int folderFd) {
    const int fd = ::openat(folderFd, kScratchMarkName,
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::string("cannot mark it: ") + std::strerror(errno);
    size_t done = 0;
    std::string failure;
    while (done < kMarkLength) {
        const ssize_t n = ::write(fd, kScratchMarkText + done, kMarkLength - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failure = std::string("cannot mark it: ") +
                      (n < 0 ? std::strerror(errno) : "nothing written");
            break;
        }
        done += size_t(n);
    }
    if (::close(fd) != 0 && failure.empty())
        failure = std::string("cannot mark it: ") + std::strerror(errno);
    return failure;
}

// Whether the open folder carries the mark: a regular file (not a link, never waited
// on), owned by this user, holding exactly the mark's text.
bool HasMark(int folderFd) {
    const int fd =
        ::openat(folderFd, kScratchMarkName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    char text[kMarkLength + 1];
    ssize_t length = -1;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        info.st_size == off_t(kMarkLength)) {
        do {
            length = ::pread(fd, text, sizeof(text), 0);
        } while (length < 0 && errno == EINTR);
    }
    ::close(fd);
    return length == ssize_t(kMarkLength) && std::memcmp(text, kScratchMarkText, kMarkLength) == 0;
}

}  // namespace

std::unique_ptr<TScratchFolder> TScratchFolder::Create(std::string* error) {
    const std::string base = GetTempFolder();
    std::string failure;
    // A folder removed by another start's clean-up between mkdtemp and the lock is
    // simply made again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string path = base + kScratchPrefix + "XXXXXX";
        if (::mkdtemp(path.data()) == nullptr) {
            failure = std::string("cannot make a scratch folder in ") + base + ": " +
                      std::strerror(errno);
            break;
        }
        const int fd = OpenFolder(path);
        if (fd < 0 || !Lock(fd)) {
            // Unlocked, nothing would ever tell it from an abandoned one: it goes now,
            // still empty.
            failure = "cannot hold a scratch folder in " + base + ": " + std::strerror(errno);
            if (fd >= 0) ::close(fd);
            if (::rmdir(path.c_str()) != 0 && errno != ENOENT)
                Trace("cannot remove scratch folder " + path + ": " + std::strerror(errno));
            continue;
        }
        struct stat held {};
        if (::fstat(fd, &held) != 0 || held.st_nlink == 0) {
            failure = "cannot hold a scratch folder in " + base + ": it went away";
            ::close(fd);
            continue;
        }
        if (std::string why = WriteMark(fd); !why.empty()) {
            failure = "cannot make a scratch folder in " + base + ": " + why;
            RemoveTree(path);
            ::close(fd);
            break;
        }
        return std::unique_ptr<TScratchFolder>(new TScratchFolder(path, fd));
    }
    Trace(failure);
    if (error) *error = failure;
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
    const uid_t user = ::geteuid();
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != prefixLength + 6 || name.compare(0, prefixLength, kScratchPrefix) != 0)
            continue;
        const std::string path = base + name;
        const int fd = OpenFolder(path);
        if (fd < 0) continue;  // not a folder, or a link
        struct stat info {};
        const bool ours = ::fstat(fd, &info) == 0 && info.st_uid == user && HasMark(fd);
        if (!ours) {
            Trace("leaving " + path + " alone: not a scratch folder of this user");
            ::close(fd);
            continue;
        }
        if (!Lock(fd)) {  // a running program holds it
            ::close(fd);
            continue;
        }
        Trace("removing abandoned scratch folder " + path);
        RemoveTree(path);
        ::close(fd);
        ++removed;
    }
    ::closedir(dir);
    return removed;
}

}  // namespace slabkit
