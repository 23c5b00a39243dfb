// libarchive, loaded on first use. libarchive brings XML and ICU with it, whose loading
// and linking cost a few million instructions at every start of slabkit-cli, though only
// a ZIP or RAR package needs it (a bare image never does). This file defines the
// libarchive functions the unpacking calls (decompress.cpp); the first call loads
// libarchive.so.13 and every call goes through to it. The program is compiled with
// libarchive's headers, not linked against it, so these definitions are checked against
// its own declarations.
//
// When libarchive cannot be loaded, the functions fail as libarchive does on a broken
// archive (null handles, ARCHIVE_FATAL) and the unpacking reports its failure.
//
// A libarchive function the unpacking starts to use must be added here: the link then
// fails naming it until it is.
//
// Thread rules: any thread; the library is loaded once.
#include <archive.h>
#include <archive_entry.h>
#include <dlfcn.h>

#include <string>

#include "foundation/trace.h"

namespace {

struct ArchiveApi {
    decltype(&archive_read_new) read_new = nullptr;
    decltype(&archive_read_free) read_free = nullptr;
    decltype(&archive_read_support_format_zip) support_zip = nullptr;
    decltype(&archive_read_support_format_rar) support_rar = nullptr;
    decltype(&archive_read_support_format_rar5) support_rar5 = nullptr;
    decltype(&archive_read_open_filename) open_filename = nullptr;
    decltype(&archive_read_next_header) next_header = nullptr;
    decltype(&archive_read_data_block) data_block = nullptr;
    decltype(&archive_read_data) data = nullptr;
    decltype(&archive_error_string) error_string = nullptr;
    decltype(&archive_entry_pathname) entry_pathname = nullptr;
    decltype(&archive_entry_pathname_utf8) entry_pathname_utf8 = nullptr;
    decltype(&archive_entry_filetype) entry_filetype = nullptr;
    decltype(&archive_entry_size) entry_size = nullptr;
    decltype(&archive_entry_size_is_set) entry_size_is_set = nullptr;
};

template <typename Pointer>
bool Bind(void* library, const char* name, Pointer& to) {
    to = reinterpret_cast<Pointer>(dlsym(library, name));
    return to != nullptr;
}

const ArchiveApi* Api() {
    static const ArchiveApi* api = []() -> const ArchiveApi* {
        void* library = dlopen("libarchive.so.13", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            slabkit::Trace(std::string("unpack: libarchive cannot be loaded: ") + dlerror());
            return nullptr;
        }
        static ArchiveApi loaded;
        const bool complete =
            Bind(library, "archive_read_new", loaded.read_new) &&
            Bind(library, "archive_read_free", loaded.read_free) &&
            Bind(library, "archive_read_support_format_zip", loaded.support_zip) &&
            Bind(library, "archive_read_support_format_rar", loaded.support_rar) &&
            Bind(library, "archive_read_support_format_rar5", loaded.support_rar5) &&
            Bind(library, "archive_read_open_filename", loaded.open_filename) &&
            Bind(library, "archive_read_next_header", loaded.next_header) &&
            Bind(library, "archive_read_data_block", loaded.data_block) &&
            Bind(library, "archive_read_data", loaded.data) &&
            Bind(library, "archive_error_string", loaded.error_string) &&
            Bind(library, "archive_entry_pathname", loaded.entry_pathname) &&
            Bind(library, "archive_entry_pathname_utf8", loaded.entry_pathname_utf8) &&
            Bind(library, "archive_entry_filetype", loaded.entry_filetype) &&
            Bind(library, "archive_entry_size", loaded.entry_size) &&
            Bind(library, "archive_entry_size_is_set", loaded.entry_size_is_set);
        if (!complete) {
            slabkit::Trace("unpack: the libarchive found lacks a function the unpacking needs");
            return nullptr;
        }
        return &loaded;
    }();
    return api;
}

}  // namespace

extern "C" {

struct archive* archive_read_new(void) {
    const ArchiveApi* api = Api();
    return api ? api->read_new() : nullptr;
}

int archive_read_free(struct archive* a) {
    const ArchiveApi* api = Api();
    return api ? api->read_free(a) : ARCHIVE_FATAL;
}

int archive_read_support_format_zip(struct archive* a) {
    const ArchiveApi* api = Api();
    return api ? api->support_zip(a) : ARCHIVE_FATAL;
}

int archive_read_support_format_rar(struct archive* a) {
    const ArchiveApi* api = Api();
    return api ? api->support_rar(a) : ARCHIVE_FATAL;
}

int archive_read_support_format_rar5(struct archive* a) {
    const ArchiveApi* api = Api();
    return api ? api->support_rar5(a) : ARCHIVE_FATAL;
}

int archive_read_open_filename(struct archive* a, const char* name, size_t blockSize) {
    const ArchiveApi* api = Api();
    return api ? api->open_filename(a, name, blockSize) : ARCHIVE_FATAL;
}

int archive_read_next_header(struct archive* a, struct archive_entry** entry) {
    const ArchiveApi* api = Api();
    return api ? api->next_header(a, entry) : ARCHIVE_FATAL;
}

int archive_read_data_block(struct archive* a, const void** buffer, size_t* size,
                            la_int64_t* offset) {
    const ArchiveApi* api = Api();
    return api ? api->data_block(a, buffer, size, offset) : ARCHIVE_FATAL;
}

la_ssize_t archive_read_data(struct archive* a, void* buffer, size_t size) {
    const ArchiveApi* api = Api();
    return api ? api->data(a, buffer, size) : ARCHIVE_FATAL;
}

const char* archive_error_string(struct archive* a) {
    const ArchiveApi* api = Api();
    return api ? api->error_string(a) : "libarchive cannot be loaded";
}

const char* archive_entry_pathname(struct archive_entry* entry) {
    const ArchiveApi* api = Api();
    return api ? api->entry_pathname(entry) : nullptr;
}

const char* archive_entry_pathname_utf8(struct archive_entry* entry) {
    const ArchiveApi* api = Api();
    return api ? api->entry_pathname_utf8(entry) : nullptr;
}

__LA_MODE_T archive_entry_filetype(struct archive_entry* entry) {
    const ArchiveApi* api = Api();
    return api ? api->entry_filetype(entry) : 0;
}

la_int64_t archive_entry_size(struct archive_entry* entry) {
    const ArchiveApi* api = Api();
    return api ? api->entry_size(entry) : 0;
}

int archive_entry_size_is_set(struct archive_entry* entry) {
    const ArchiveApi* api = Api();
    return api ? api->entry_size_is_set(entry) : 0;
}

}  // extern "C"
