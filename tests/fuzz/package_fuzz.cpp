// A firmware package as the pre-flash check meets it: the type probe by the first four
// bytes, then, for a ZIP or RAR, the unpack of its firmware image into a fresh
// scratch folder through libarchive. The image lands inside that folder or nowhere;
// a failed unpack leaves no file behind. The size limit is lowered from 4 GiB so that
// a small input that inflates hugely ends quickly.
#include <filesystem>
#include <string>

#include "flash/decompress.h"
#include "flash/scratch_folder.h"
#include "foundation/UGlobal.h"
#include "fuzz/fuzz_support.h"

using namespace slabkit;

namespace {

constexpr uint64_t kImageLimit = 16 << 20;

// Nothing but sub-folders and the folder's own mark.
bool FolderIsEmpty(const std::string& folder) {
    const std::filesystem::path mark = std::filesystem::path(folder) / kScratchMarkName;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_directory() && entry.path() != mark) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::ScratchSpace::Get().Write(
        "package", std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string type = DetectPackageType(path);
    if (type != ".zip" && type != ".rar") return 0;

    const std::unique_ptr<TScratchFolder> folder = TScratchFolder::Create();
    FUZZ_CHECK(folder != nullptr);
    TDecompress job;
    job.ArchiveFile = path;
    job.DestFolder = folder->Path();
    job.MaxImageSize = kImageLimit;
    const std::string image = job.Unpack(type);
    if (image.empty()) {
        FUZZ_CHECK(FolderIsEmpty(folder->Path()));
        if (job.Failed) FUZZ_CHECK(!job.Reason.empty());
        return 0;
    }
    FUZZ_CHECK(!job.Failed);
    const std::string inside = folder->Path() + "/";
    FUZZ_CHECK(image.compare(0, inside.size(), inside) == 0);
    FUZZ_CHECK(("/" + image + "/").find("/../") == std::string::npos);
    FUZZ_CHECK(std::filesystem::is_regular_file(std::filesystem::symlink_status(image)));
    FUZZ_CHECK(std::filesystem::file_size(image) <= kImageLimit);
    return 0;
}
