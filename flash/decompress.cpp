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
#include <vector>

#include "flash/image_file.h"
#include "flash/scratch_folder.h"
#include "foundation/ascii_text.h"
#include "foundation/path_names.h"
#include "foundation/trace.h"

namespace slabkit {

namespace {

using ArchivePtr = std::unique_ptr<archive, decltype(&archive_read_free)>;

constexpr size_t kArchiveReadBlock = 1 << 20;

// The first bytes of every firmware image.
constexpr char kFirmwareMagic[4] = {'R', 'K', 'F', 'W'};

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

// The stored name of an entry, in UTF-8 where the archive says so.
std::string EntryName(archive_entry* entry) {
    const char* stored = archive_entry_pathname_utf8(entry);
    if (!stored) stored = archive_entry_pathname(entry);
    return stored ? stored : "";
}

bool IsNamedUpdateImg(const std::string& name) {
    const size_t slash = name.rfind('/');
    return EqualsIgnoringAsciiCase(
        std::string_view(name).substr(slash == std::string::npos ? 0 : slash + 1), "update.img");
}

// 'a', 'b' and 3 more: names for a reason, never unbounded.
std::string NameList(const std::vector<std::string>& names) {
    constexpr size_t kShown = 8;
    std::string list;
    for (size_t i = 0; i < names.size() && i < kShown; ++i)
        list += (i ? ", '" : "'") + names[i] + "'";
    if (names.size() > kShown) list += " and " + std::to_string(names.size() - kShown) + " more";
    return list;
}

struct FImageItem {
    size_t index = 0;  // position in the stored order, counting every item
    std::string name;
};

// What the listing pass found.
struct FListing {
    std::vector<std::string> images;   // regular, relative ".img" items
    std::vector<FImageItem> firmware;  // those of them starting with "RKFW"
    std::string failure;               // set when the listing could not be completed
};

// Lists the archive, reading the first four bytes of each ".img" item.
FListing ListImages(archive* reader, std::stop_token stop) {
    FListing found;
    archive_entry* entry = nullptr;
    for (size_t index = 0;; ++index) {
        if (stop.stop_requested()) {
            found.failure = "stopped";
            break;
        }
        const int r = archive_read_next_header(reader, &entry);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) {
            found.failure = "the package cannot be read past its first " + std::to_string(index) +
                            " items: " + ArchiveMessage(reader);
            break;
        }
        if (r == ARCHIVE_WARN) Trace("archive listing warning: " + ArchiveMessage(reader));
        const std::string name = EntryName(entry);
        if (!EndsWithImgExtension(name)) continue;
        if (archive_entry_filetype(entry) != AE_IFREG || !StaysInsideFolder(name)) {
            Trace("archive item '" + name + "' skipped: not a plain relative file");
            continue;
        }
        found.images.push_back(name);
        char head[sizeof(kFirmwareMagic)] = {};
        const la_ssize_t got = archive_read_data(reader, head, sizeof(head));
        if (got < 0) {
            found.failure = "cannot read the item '" + name + "': " + ArchiveMessage(reader);
            break;
        }
        if (size_t(got) == sizeof(head) && std::memcmp(head, kFirmwareMagic, sizeof(head)) == 0)
            found.firmware.push_back({index, name});
    }
    return found;
}

// The firmware item to extract: the one named update.img, else the only one. Null with
// `why` set when there is none or the choice is not clear.
const FImageItem* ChooseImage(const FListing& found, std::string& why) {
    std::vector<const FImageItem*> updates;
    for (const FImageItem& item : found.firmware)
        if (IsNamedUpdateImg(item.name)) updates.push_back(&item);
    if (updates.size() == 1) return updates.front();
    auto names = [](const auto& items) {
        std::vector<std::string> list;
        for (const auto& item : items) list.push_back(item->name);
        return NameList(list);
    };
    if (updates.size() > 1) {
        why = "the package holds several firmware images named update.img: " + names(updates);
        return nullptr;
    }
    if (found.firmware.size() == 1) return &found.firmware.front();
    if (found.firmware.empty()) {
        why =
            "the package holds no firmware image: none of its .img items starts with "
            "RKFW (" +
            NameList(found.images) + ")";
        return nullptr;
    }
    std::vector<const FImageItem*> all;
    for (const FImageItem& item : found.firmware) all.push_back(&item);
    why = "the package holds several firmware images and none is named update.img: " + names(all);
    return nullptr;
}

}  // namespace

std::string TDecompress::Unpack(const std::string& packageType, std::stop_token stop) {
    Failed = false;
    Reason.clear();
    Utf8Names utf8;
    auto fail = [this](const std::string& why) {
        Failed = true;
        Reason = why;
        Trace("unpack of " + ArchiveFile + " failed: " + why);
        return std::string();
    };

    // First pass: which item is the image. Only the first bytes of ".img" items are read.
    const FImageItem* chosen = nullptr;
    FListing found;
    {
        ArchivePtr reader = OpenArchive(ArchiveFile, packageType);
        if (!reader) return "";
        found = ListImages(reader.get(), stop);
        if (!found.failure.empty()) return fail(found.failure);
        if (found.images.empty()) return "";
        std::string why;
        chosen = ChooseImage(found, why);
        if (!chosen) {
            // Items named like images, none of them firmware: the package holds no image.
            if (found.firmware.empty()) {
                Reason = why;
                Trace("unpack of " + ArchiveFile + ": " + why);
                return "";
            }
            return fail(why);
        }
    }

    // Second pass: extract that item alone.
    ArchivePtr reader = OpenArchive(ArchiveFile, packageType);
    if (!reader) return fail("the package cannot be opened again");
    std::string folder = DestFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    archive_entry* entry = nullptr;
    for (size_t index = 0; index <= chosen->index; ++index) {
        if (stop.stop_requested()) return fail("stopped");
        if (archive_read_next_header(reader.get(), &entry) < ARCHIVE_WARN) {
            return fail("the package cannot be read again: " + ArchiveMessage(reader.get()));
        }
    }
    const std::string& name = chosen->name;
    if (EntryName(entry) != name || archive_entry_filetype(entry) != AE_IFREG)
        return fail("the package changed while it was read");
    std::optional<uint64_t> declared;
    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) >= 0) {
        declared = uint64_t(archive_entry_size(entry));
    }
    if (declared && *declared > MaxImageSize) {
        return fail("the image item '" + name + "' declares " + std::to_string(*declared) +
                    " bytes, more than the " + std::to_string(MaxImageSize) + " an image can hold");
    }
    const std::string target = folder + name;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(target).parent_path(), error);
    if (error) return fail("cannot make the folder for " + target + ": " + error.message());
    const std::optional<uint64_t> space = FreeSpace(std::filesystem::path(target).parent_path());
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
