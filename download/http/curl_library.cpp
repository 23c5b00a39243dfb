// libcurl, loaded on first use. libcurl brings some forty libraries with it (TLS,
// Kerberos, LDAP, IDN, ICU...), and loading and linking them at start-up cost every
// command of slabkit-cli about 13 million instructions, most of the start-up of one that
// never goes online (a flash, a listing). This file defines the libcurl functions the
// HTTP client calls; the first call loads libcurl.so.4 and every call goes through to
// it. The program is not linked against libcurl, only compiled with its header, so
// these definitions are checked against libcurl's own declarations.
//
// When libcurl cannot be loaded, the functions fail as libcurl does when it cannot start
// (CURLE_FAILED_INIT, null handles), and the callers' error paths take over.
//
// A libcurl function the HTTP client starts to use must be added here: the link then
// fails naming it until it is.
//
// Thread rules: any thread; the library is loaded once.
#define CURL_DISABLE_TYPECHECK  // curl_easy_setopt as a plain function, defined below
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>

#include "foundation/trace.h"

namespace {

struct CurlApi {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_poll) multi_poll = nullptr;
    decltype(&curl_multi_wakeup) multi_wakeup = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&curl_url) url = nullptr;
    decltype(&curl_url_cleanup) url_cleanup = nullptr;
    decltype(&curl_url_set) url_set = nullptr;
    decltype(&curl_url_get) url_get = nullptr;
    decltype(&curl_free) free = nullptr;
};

template <typename Pointer>
bool Bind(void* library, const char* name, Pointer& to) {
    to = reinterpret_cast<Pointer>(dlsym(library, name));
    return to != nullptr;
}

// The loaded library's functions; null when libcurl cannot be loaded (or lacks one).
const CurlApi* Api() {
    static const CurlApi* api = []() -> const CurlApi* {
        void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            slabkit::Trace(std::string("http: libcurl cannot be loaded: ") + dlerror());
            return nullptr;
        }
        static CurlApi loaded;
        const bool complete =
            Bind(library, "curl_global_init", loaded.global_init) &&
            Bind(library, "curl_easy_init", loaded.easy_init) &&
            Bind(library, "curl_easy_setopt", loaded.easy_setopt) &&
            Bind(library, "curl_easy_cleanup", loaded.easy_cleanup) &&
            Bind(library, "curl_easy_strerror", loaded.easy_strerror) &&
            Bind(library, "curl_slist_append", loaded.slist_append) &&
            Bind(library, "curl_slist_free_all", loaded.slist_free_all) &&
            Bind(library, "curl_multi_init", loaded.multi_init) &&
            Bind(library, "curl_multi_add_handle", loaded.multi_add_handle) &&
            Bind(library, "curl_multi_remove_handle", loaded.multi_remove_handle) &&
            Bind(library, "curl_multi_perform", loaded.multi_perform) &&
            Bind(library, "curl_multi_poll", loaded.multi_poll) &&
            Bind(library, "curl_multi_wakeup", loaded.multi_wakeup) &&
            Bind(library, "curl_multi_info_read", loaded.multi_info_read) &&
            Bind(library, "curl_multi_cleanup", loaded.multi_cleanup) &&
            Bind(library, "curl_url", loaded.url) &&
            Bind(library, "curl_url_cleanup", loaded.url_cleanup) &&
            Bind(library, "curl_url_set", loaded.url_set) &&
            Bind(library, "curl_url_get", loaded.url_get) &&
            Bind(library, "curl_free", loaded.free);
        if (!complete) {
            slabkit::Trace("http: the libcurl found lacks a function the client needs");
            return nullptr;
        }
        return &loaded;
    }();
    return api;
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
    const CurlApi* api = Api();
    return api ? api->global_init(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init(void) {
    const CurlApi* api = Api();
    return api ? api->easy_init() : nullptr;
}

// The option's number tells the type of its one argument, as in libcurl itself.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    const CurlApi* api = Api();
    if (!api) return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        result = api->easy_setopt(handle, option, va_arg(args, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        result = api->easy_setopt(handle, option, va_arg(args, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        using Function = void (*)(void);
        result = api->easy_setopt(handle, option, va_arg(args, Function));
    } else if (option < CURLOPTTYPE_BLOB) {
        result = api->easy_setopt(handle, option, va_arg(args, curl_off_t));
    } else {
        result = api->easy_setopt(handle, option, va_arg(args, void*));
    }
    va_end(args);
    return result;
}

void curl_easy_cleanup(CURL* handle) {
    if (const CurlApi* api = Api()) api->easy_cleanup(handle);
}

const char* curl_easy_strerror(CURLcode code) {
    const CurlApi* api = Api();
    return api ? api->easy_strerror(code) : "libcurl cannot be loaded";
}

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* text) {
    const CurlApi* api = Api();
    return api ? api->slist_append(list, text) : nullptr;
}

void curl_slist_free_all(struct curl_slist* list) {
    if (const CurlApi* api = Api()) api->slist_free_all(list);
}

CURLM* curl_multi_init(void) {
    const CurlApi* api = Api();
    return api ? api->multi_init() : nullptr;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy) {
    const CurlApi* api = Api();
    return api ? api->multi_add_handle(multi, easy) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy) {
    const CurlApi* api = Api();
    return api ? api->multi_remove_handle(multi, easy) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
    const CurlApi* api = Api();
    return api ? api->multi_perform(multi, running) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_poll(CURLM* multi, struct curl_waitfd extra[], unsigned int count,
                          int timeoutMs, int* ready) {
    const CurlApi* api = Api();
    return api ? api->multi_poll(multi, extra, count, timeoutMs, ready) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_wakeup(CURLM* multi) {
    const CurlApi* api = Api();
    return api ? api->multi_wakeup(multi) : CURLM_INTERNAL_ERROR;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
    const CurlApi* api = Api();
    return api ? api->multi_info_read(multi, left) : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
    const CurlApi* api = Api();
    return api ? api->multi_cleanup(multi) : CURLM_INTERNAL_ERROR;
}

CURLU* curl_url(void) {
    const CurlApi* api = Api();
    return api ? api->url() : nullptr;
}

void curl_url_cleanup(CURLU* handle) {
    if (const CurlApi* api = Api()) api->url_cleanup(handle);
}

CURLUcode curl_url_set(CURLU* handle, CURLUPart part, const char* text, unsigned int flags) {
    const CurlApi* api = Api();
    return api ? api->url_set(handle, part, text, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode curl_url_get(CURLU* handle, CURLUPart part, char** text, unsigned int flags) {
    const CurlApi* api = Api();
    return api ? api->url_get(handle, part, text, flags) : CURLUE_OUT_OF_MEMORY;
}

void curl_free(void* pointer) {
    if (const CurlApi* api = Api()) api->free(pointer);
}

}  // extern "C"
