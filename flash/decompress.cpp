#include "flash/decompress.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <random>

#include "foundation/UGlobal.h"
#include "foundation/trace.h"

namespace slabkit {

namespace {

using ArchivePtr = std::unique_ptr<archive, decltype(&archive_read_free)>;

constexpr size_t kArchiveReadBlock = 1 << 20;

bool EndsWithImgExtension(const std::string& name) {
    // The extension is taken from the last "." on, lower-cased.
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = name.substr(dot);
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return ext == ".img";
}

// A stored name stays inside the extraction folder: relative, no ".." component.
bool IsContainedName(const std::string& name) {
    if (name.empty() || name.front() == '/') return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

ArchivePtr OpenArchive(const std::string& path, const std::string& type) {
    ArchivePtr reader(archive_read_new(), archive_read_free);
    if (!reader) return ArchivePtr(nullptr, archive_read_free);
    if (type == ".zip") {
        archive_read_support_format_zip(reader.get());
    } else if (type == ".rar") {
        archive_read_support_format_rar(reader.get());
        archive_read_support_format_rar5(reader.get());
    } else {
        return ArchivePtr(nullptr, archive_read_free);
    }
    if (archive_read_open_filename(reader.get(), path.c_str(), kArchiveReadBlock) != ARCHIVE_OK) {
        Trace("cannot open archive " + path + ": " + archive_error_string(reader.get()));
        return ArchivePtr(nullptr, archive_read_free);
    }
    return reader;
}

// Copies the current entry's data into a new file at `target`.
bool ExtractEntry(archive* reader, const std::string& target, int64_t entrySize) {
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        Trace("cannot create " + target);
        return false;
    }
    bool ok = true;
    int64_t end = 0;
    for (;;) {
        const void* data = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int r = archive_read_data_block(reader, &data, &size, &offset);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK) {  // a checksum warning means damaged data too
            Trace(std::string("archive data error: ") + archive_error_string(reader));
            ok = false;
            break;
        }
        const char* bytes = static_cast<const char*>(data);
        size_t done = 0;
        while (done < size) {
            ssize_t n = ::pwrite(fd, bytes + done, size - done, off_t(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                Trace("cannot write " + target);
                ok = false;
                break;
            }
            done += size_t(n);
        }
        if (!ok) break;
        end = std::max<int64_t>(end, offset + int64_t(size));
    }
    // Sparse entries may end in a hole.
    if (ok && entrySize > end && ::ftruncate(fd, entrySize) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    return ok;
}

}  // namespace

std::string TDecompress::Unpack(const std::string& packageType) {
    Failed = false;
    std::string result;
    ArchivePtr reader = OpenArchive(ArchiveFile, packageType);
    if (!reader) return result;

    std::string folder = DestFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    archive_entry* entry = nullptr;
    for (;;) {
        int r = archive_read_next_header(reader.get(), &entry);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) {
            Trace(std::string("archive listing error: ") + archive_error_string(reader.get()));
            break;
        }
        const char* stored = archive_entry_pathname_utf8(entry);
        if (!stored) stored = archive_entry_pathname(entry);
        std::string name = stored ? stored : "";
        if (!EndsWithImgExtension(folder + name)) continue;
        if (archive_entry_filetype(entry) != AE_IFREG || !IsContainedName(name)) {
            Trace("archive item '" + name + "' skipped: not a plain relative file");
            continue;
        }
        result = folder + name;
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(result).parent_path(), error);
        int64_t size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
        if (error || !ExtractEntry(reader.get(), result, size)) {
            Failed = true;
        }
        break;
    }
    return result;
}

std::string NewGuidText() {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::random_device device;
    std::string text;
    for (int i = 0; i < 8; ++i) {
        uint32_t word = device();
        for (int nibble = 0; nibble < 4; ++nibble) text += kHex[(word >> (4 * nibble)) & 0xF];
    }
    return text;
}

std::string NewExtractionFolder() {
    return GetTempFolder() + "Tovix/" + NewGuidText();
}

bool UnpackPackage(std::string& packagePath, const std::string& packageType) {
    TDecompress job;
    job.ArchiveFile = packagePath;
    job.DestFolder = NewExtractionFolder();
    packagePath = job.Unpack(packageType);
    return !job.Failed;
}

}  // namespace slabkit
