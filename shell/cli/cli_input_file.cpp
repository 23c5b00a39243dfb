/*
 * Decides whether a local file named on the command line can be used, and turns the answer into
 * the message a command prints. ExamineInputFile does the check with stat and a one-byte read.
 * FirmwareFileProblem and LocalFileProblem each call it and map its InputProblem to text; the
 * first also requires a type that DetectPackageType recognises. An empty string from either means
 * the file may be used.
 */
#include "shell/cli/cli_input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "flash/flash_texts.h"
#include "foundation/UGlobal.h"
#include "shell/cli/cli.h"
#include "shell/cli/cli_texts.h"

namespace slabkit::cli {

namespace {

// Gives the reason for a path that stat found but that is not a regular file; it is shown after
// the path.
const char* KindText(mode_t mode) {
    if (S_ISDIR(mode)) return "is a folder";
    if (S_ISFIFO(mode)) return "is a FIFO";
    if (S_ISSOCK(mode)) return "is a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device";
    return "is not a regular file";
}

// The reason is the strerror text of the saved error number, such as "Permission denied".
FInputFile Failure(InputProblem problem, int error) { return {problem, std::strerror(error)}; }

}  // namespace

FInputFile ExamineInputFile(const std::string& path) {
    struct stat info {};
    // ENOENT or ENOTDIR counts as missing; any other stat failure counts as unreadable.
    if (::stat(path.c_str(), &info) != 0) {
        const int error = errno;
        return Failure(
            error == ENOENT || error == ENOTDIR ? InputProblem::Missing : InputProblem::Unreadable,
            error);
    }
    if (!S_ISREG(info.st_mode)) return {InputProblem::NotAFile, KindText(info.st_mode)};
    // O_NONBLOCK and O_NOCTTY keep the open from waiting or taking a controlling terminal.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Failure(InputProblem::Unreadable, errno);
    char byte = 0;
    const ssize_t got = ::pread(fd, &byte, 1, 0);
    // errno is saved before close, which could overwrite it.
    const int error = errno;
    ::close(fd);
    if (got < 0) return Failure(InputProblem::Unreadable, error);
    // Reading zero bytes at offset 0 means the file is empty.
    if (got == 0) return {InputProblem::Empty, "the file is empty"};
    return {};
}

std::string FirmwareFileProblem(const std::string& path) {
    const FInputFile file = ExamineInputFile(path);
    const std::string shown = Printable(path);
    switch (file.problem) {
        case InputProblem::Missing:
            return std::string(texts::kFileNotFound) + ": " + shown;
        case InputProblem::NotAFile:
            return std::string(flash_texts::kNotAFile) + " (" + shown + " " + file.reason + ")";
        case InputProblem::Unreadable:
            return std::string(flash_texts::kFlashImageUnreadable) + " (" + shown + ": " +
                   file.reason + ")";
        case InputProblem::Empty:
            return std::string(flash_texts::kNotAnImage) + " (" + shown + ": " + file.reason + ")";
        case InputProblem::None:
            break;
    }
    // A readable, non-empty file must still be of a type that DetectPackageType recognises.
    if (DetectPackageType(path).empty()) {
        return std::string(flash_texts::kNotAnImage) + " (" + shown +
               ": neither a firmware image (RKFW) nor a ZIP or RAR package)";
    }
    return std::string();
}

std::string LocalFileProblem(const std::string& path, bool emptyAllowed) {
    const FInputFile file = ExamineInputFile(path);
    // With emptyAllowed an empty file counts as usable; RunInstall passes false, so empty APKs are
    // refused.
    if (file.problem == InputProblem::None ||
        (emptyAllowed && file.problem == InputProblem::Empty)) {
        return std::string();
    }
    if (file.problem == InputProblem::Missing)
        return std::string(texts::kFileNotFound) + ": " + Printable(path);
    // Any other problem is shown as the path followed by the reason.
    return Printable(path) + ": " + file.reason;
}

}  // namespace slabkit::cli
