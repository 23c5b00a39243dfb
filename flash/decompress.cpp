#include "flash/decompress.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "flash/image_file.h"
#include "flash/scratch_folder.h"
#include "foundation/ascii_text.h"
#include "foundation/path_names.h"
#include "foundation/trace.h"

namespace slabkit {

namespace {

using ArchivePtr = std::unique_ptr<archive, decltype(&archive_read_free)>;

constexpr size_t kArchiveReadBlock = 1 << 20;

// libarchive's messages may be missing, even for fatal errors.
std::string ArchiveMessage(archive* reader) {
    const char* message = reader ? archive_error_string(reader) : nullptr;
    return message ? message : "(no message)";
}

// Names stored in UTF-8 (ZIP's UTF-8 flag, RAR 5) are converted by libarchive to the
// thread's character set; in the C locale that fails and the name is lost. The unpack
// runs with a UTF-8 character set on its own thread, which is also how the program
// spells paths.
class Utf8Names {
  public:
    Utf8Names() {
        static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
        if (utf8 != locale_t(0)) previous_ = uselocale(utf8);
    }
    ~Utf8Names() {
        if (previous_ != locale_t(0)) uselocale(previous_);
    }
    Utf8Names(const Utf8Names&) = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;

  private:
    locale_t previous_ = locale_t(0);
};

bool EndsWithImgExtension(const std::string& name) {
    // The extension is taken from the last "." on, lower-cased.
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    return EqualsIgnoringAsciiCase(std::string_view(name).substr(dot), ".img");
}

ArchivePtr OpenArchive(const std::string& path, const std::string& type) {
    ArchivePtr none(nullptr, archive_read_free);
    // archive_read_open_filename would block on a FIFO.
    const FPathKind kind = ExaminePath(path);
    if (kind.kind != PathKind::Regular) {
        Trace("cannot open archive " + path + ": " + kind.reason);
        return none;
    }
    ArchivePtr reader(archive_read_new(), archive_read_free);
    if (!reader) return none;
    if (type == ".zip") {
        archive_read_support_format_zip(reader.get());
    } else if (type == ".rar") {
        archive_read_support_format_rar(reader.get());
        archive_read_support_format_rar5(reader.get());
    } else {
        return none;
    }
    if (archive_read_open_filename(reader.get(), path.c_str(), kArchiveReadBlock) != ARCHIVE_OK) {
        Trace("cannot open archive " + path + ": " + ArchiveMessage(reader.get()));
        return none;
    }
    return reader;
}

// Free bytes for this user in the folder holding `path`; nothing when unknown.
std::optional<uint64_t> FreeSpace(const std::string& path) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0) return std::nullopt;
    return uint64_t(info.f_bavail) * info.f_frsize;
}

// Copies the current entry's data into a new file at `target`, within `limit` bytes.
// Only the bytes the entry holds are written, in order: an entry that ends before its
// declared size fails (a reader may end a stored entry early without an error), and
// nothing is ever padded. On failure the reason is returned and the caller removes the
// file.
std::string ExtractEntry(archive* reader, const std::string& name, const std::string& target,
                         std::optional<uint64_t> declared, uint64_t limit, std::stop_token stop) {
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return "cannot create " + target + ": " + std::strerror(errno);
    std::string failure;
    uint64_t written = 0;
    while (failure.empty()) {
        if (stop.stop_requested()) {
            failure = "stopped";
            break;
        }
        const void* data = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int r = archive_read_data_block(reader, &data, &size, &offset);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK) {  // a checksum warning means damaged data too
            failure = "damaged data: " + ArchiveMessage(reader);
            break;
        }
        if (offset < 0 || uint64_t(offset) != written) {
            failure = "the image item '" + name + "' skips or repeats data at byte " +
                      std::to_string(written);
            break;
        }
        const uint64_t blockEnd = written + size;
        if (blockEnd > limit) {
            failure = "the image item holds more than " + std::to_string(limit) + " bytes";
            break;
        }
        if (declared && blockEnd > *declared) {
            failure = "the image item holds more data than the " + std::to_string(*declared) +
                      " bytes it declares";
            break;
        }
        const char* bytes = static_cast<const char*>(data);
        size_t done = 0;
        while (done < size) {
            ssize_t n = ::pwrite(fd, bytes + done, size - done, off_t(written));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                failure = std::string("cannot write the image: ") +
                          (n < 0 ? std::strerror(errno) : "nothing written") +
                          (n < 0 && errno == ENOSPC ? " (the scratch folder is full)" : "");
                break;
            }
            done += size_t(n);
            written += uint64_t(n);
        }
    }
    if (failure.empty() && declared && written < *declared) {
        failure = "the image item '" + name + "' ends after " + std::to_string(written) +
                  " of the " + std::to_string(*declared) + " bytes it declares";
    }
    if (::close(fd) != 0 && failure.empty())
        failure = std::string("cannot write the image: ") + std::strerror(errno);
    return failure;
}

}  // namespace

std::string TDecompress::Unpack(const std::string& packageType, std::stop_token stop) {
    Failed = false;
    Reason.clear();
    Utf8Names utf8;
    ArchivePtr reader = OpenArchive(ArchiveFile, packageType);
    if (!reader) return "";

    auto fail = [this](const std::string& why) {
        Failed = true;
        Reason = why;
        Trace("unpack of " + ArchiveFile + " failed: " + why);
        return std::string();
    };
    std::string folder = DestFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    archive_entry* entry = nullptr;
    for (;;) {
        int r = archive_read_next_header(reader.get(), &entry);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) {
            Trace("archive listing error: " + ArchiveMessage(reader.get()));
            break;
        }
        if (r == ARCHIVE_WARN) Trace("archive listing warning: " + ArchiveMessage(reader.get()));
        const char* stored = archive_entry_pathname_utf8(entry);
        if (!stored) stored = archive_entry_pathname(entry);
        std::string name = stored ? stored : "";
        if (!EndsWithImgExtension(folder + name)) continue;
        if (archive_entry_filetype(entry) != AE_IFREG || !StaysInsideFolder(name)) {
            Trace("archive item '" + name + "' skipped: not a plain relative file");
            continue;
        }
        std::optional<uint64_t> declared;
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) >= 0) {
            declared = uint64_t(archive_entry_size(entry));
        }
        if (declared && *declared > MaxImageSize) {
            return fail("the image item '" + name + "' declares " + std::to_string(*declared) +
                        " bytes, more than the " + std::to_string(MaxImageSize) +
                        " an image can hold");
        }
        const std::string target = folder + name;
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(target).parent_path(), error);
        if (error) return fail("cannot make the folder for " + target + ": " + error.message());
        const std::optional<uint64_t> space =
            FreeSpace(std::filesystem::path(target).parent_path());
        if (declared && space && *declared > *space) {
            return fail("the image item '" + name + "' needs " + std::to_string(*declared) +
                        " bytes, the scratch folder has " + std::to_string(*space) + " free");
        }
        const std::string failure =
            ExtractEntry(reader.get(), name, target, declared, MaxImageSize, stop);
        if (!failure.empty()) {
            ::unlink(target.c_str());
            return fail(failure);
        }
        return target;
    }
    return "";
}

FUnpackResult UnpackPackage(const std::string& packagePath, const std::string& packageType,
                            std::stop_token stop) {
    FUnpackResult result;
    std::string error;
    std::shared_ptr<TScratchFolder> folder = TScratchFolder::Create(&error);
    if (!folder) {
        result.reason = error;
        return result;
    }
    TDecompress job;
    job.ArchiveFile = packagePath;
    job.DestFolder = folder->Path();
    result.imagePath = job.Unpack(packageType, stop);
    result.ok = !job.Failed;
    result.reason = job.Reason;
    // Only an extracted image keeps its folder; anything else leaves nothing behind.
    if (result.ok && !result.imagePath.empty()) result.folder = std::move(folder);
    return result;
}

}  // namespace slabkit
