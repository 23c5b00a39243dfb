// The record a second start of the program hands to the running window over the
// per-user local socket: a little-endian length, the argument and a NUL. A record
// that is accepted is exactly the one the sender would have built.
#include <string>

#include "fuzz/fuzz_support.h"
#include "shell/core/window_startup.h"

using namespace slabkit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    size_t needed = 0;
    const std::optional<std::string> text = ParseHandOffRecord(bytes, &needed);
    FUZZ_CHECK(needed == 0 || needed <= 4 + kHandOffMaximumBytes);
    if (!text) return 0;
    FUZZ_CHECK(needed == bytes.size());
    FUZZ_CHECK(text->find('\0') == std::string::npos);
    // Only a record with a NUL inside its text differs from the one built again.
    if (bytes.find('\0', 4) == bytes.size() - 1) FUZZ_CHECK(BuildHandOffRecord(*text) == bytes);
    return 0;
}
