/*
 * Makes ASCII-named install copies: PathFor returns the original path when escaping changes
 * nothing, else creates the mkdtemp folder on first need, a numbered sub-folder and an exclusive
 * copy in it. Release removes one copy; the destructor removes the whole folder.
 */
#include "apk/private_copies.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "apk/escape_non_ascii_names.h"
#include "foundation/trace.h"
#include "foundation/write_all.h"

namespace slabkit {

namespace {

std::string FileName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Closes a descriptor when it goes out of scope.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

bool CopyFileExclusive(const std::string& source, const std::string& target, std::string& error) {
    Fd in{::open(source.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat info {};
    if (in.fd < 0 || ::fstat(in.fd, &info) != 0) {
        error = std::strerror(errno);
        return false;
    }
    // Non-regular files are refused, reported with EISDIR's text.
    if (!S_ISREG(info.st_mode)) {
        error = std::strerror(EISDIR);
        return false;
    }
    Fd out{::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (out.fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    static constexpr size_t kChunk = 256 * 1024;
    auto buffer = std::make_unique<char[]>(kChunk);
    for (;;) {
        const ssize_t n = ::read(in.fd, buffer.get(), kChunk);
        if (n == 0) break;
        // A signal-interrupted read is retried, not treated as failure.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || !WriteAll(out.fd, std::string_view(buffer.get(), static_cast<size_t>(n)))) {
            error = std::strerror(errno);
            ::unlink(target.c_str());
            return false;
        }
    }
    // A deferred write error reported by close also fails the copy; fd is cleared so Fd does not
    // close it a second time.
    if (::close(out.fd) != 0) {
        out.fd = -1;
        error = std::strerror(errno);
        ::unlink(target.c_str());
        return false;
    }
    out.fd = -1;
    return true;
}

TPrivateCopies::TPrivateCopies(std::string parentFolder) : parent_(std::move(parentFolder)) {
    // Adds the slash that parent_ + pattern needs; an empty parent makes mkdtemp work in the
    // current directory.
    if (!parent_.empty() && parent_.back() != '/') parent_ += '/';
}

TPrivateCopies::~TPrivateCopies() {
    if (folder_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

bool TPrivateCopies::PathFor(const std::string& path, std::string& installPath,
                             std::string& error) {
    const std::string name = FileName(path);
    const std::string escaped = EscapeNonAsciiName(name);
    if (escaped == name) {
        installPath = path;
        return true;
    }
    if (folder_.empty()) {
        // mkdtemp fills the six X characters in place, so pattern then holds the folder's path.
        std::string pattern = parent_ + "slabkit-install-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            error = std::strerror(errno);
            Trace("install: cannot make a private folder in " + parent_ + ": " + error);
            return false;
        }
        folder_ = pattern;
    }
    // Numbers start at 1 and are never reused, even after a failed mkdir or copy.
    const std::string subFolder = folder_ + "/" + std::to_string(++next_);
    if (::mkdir(subFolder.c_str(), 0700) != 0) {
        error = std::strerror(errno);
        return false;
    }
    const std::string copy = subFolder + "/" + escaped;
    if (!CopyFileExclusive(path, copy, error)) {
        Trace("install: cannot copy " + path + " to " + copy + ": " + error);
        ::rmdir(subFolder.c_str());
        return false;
    }
    installPath = copy;
    return true;
}

void TPrivateCopies::Release(const std::string& installPath) {
    // The trailing slash in the prefix keeps a sibling such as folder_X from matching; original
    // paths fail the test and are left alone.
    if (folder_.empty() || installPath.compare(0, folder_.size() + 1, folder_ + "/") != 0) return;
    ::unlink(installPath.c_str());
    // The copy's sub-folder is the part before its last slash; rmdir leaves it in place if
    // anything remains.
    const size_t slash = installPath.rfind('/');
    ::rmdir(installPath.substr(0, slash).c_str());
}

}  // namespace slabkit
