/*
 * Tracing is on when SLABKIT_TRACE is set and not empty; the variable is read once, on first use,
 * so later changes have no effect.
 */
#include "foundation/trace.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace slabkit {

bool TraceEnabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("SLABKIT_TRACE");
        return value != nullptr && *value != '\0';
    }();
    return enabled;
}

void Trace(const std::string& line) {
    if (!TraceEnabled()) return;
    // Keeps lines from concurrent callers whole.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fprintf(stderr, "[slabkit] %s\n", line.c_str());
}

}  // namespace slabkit
