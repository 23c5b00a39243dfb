// ZIP packages made at test time with libarchive's writer (any stored name, including
// ones an archiver would refuse), and the image inside the RAR fixtures.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <string>
#include <vector>

#include "tools/firmware/firmware_builder.h"

namespace slabkit::testing {

struct ZipItem {
    std::string name;
    std::string content;
    bool symlink = false;  // content is the link target
};

inline bool MakeZip(const std::string& path, const std::vector<ZipItem>& items, bool deflate = true) {
    archive* writer = archive_write_new();
    archive_write_set_format_zip(writer);
    if (!deflate) archive_write_set_options(writer, "zip:compression=store");
    if (archive_write_open_filename(writer, path.c_str()) != ARCHIVE_OK) return false;
    bool ok = true;
    for (const ZipItem& item : items) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.name.c_str());
        if (item.symlink) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, item.content.c_str());
            archive_entry_set_perm(entry, 0777);
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_size(entry, la_int64_t(item.content.size()));
        }
        ok = ok && archive_write_header(writer, entry) == ARCHIVE_OK;
        if (!item.symlink && !item.content.empty()) {
            ok = ok && archive_write_data(writer, item.content.data(), item.content.size()) ==
                           la_ssize_t(item.content.size());
        }
        archive_entry_free(entry);
    }
    ok = archive_write_close(writer) == ARCHIVE_OK && ok;
    archive_write_free(writer);
    return ok;
}

// The image stored in the RAR fixtures (see fixtures/README.md).
inline firmware::FImageSpec FixtureImageSpec() {
    firmware::FImageSpec spec;
    spec.seed = 7;
    spec.parts = {{"parameter", 0, 0, {}, {}}, {"kernel", 0x4000, 3000, {}, {}}, {"system", 0x10000, 20000, {}, {}}};
    return spec;
}

inline std::string FixturePath(const std::string& name) {
    return std::string(SLABKIT_SOURCE_DIR) + "/tests/flash/fixtures/" + name;
}

}  // namespace slabkit::testing
