/*
 * Loops over write until every byte is out, with SIGPIPE blocked on the calling thread so that a
 * closed reader shows up as EPIPE.
 */
#include "foundation/write_all.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace slabkit {

bool WriteAll(int fd, std::string_view bytes) {
    if (fd < 0) {
        errno = EBADF;
        return false;
    }
    // Block SIGPIPE on this thread while writing, and drop one raised by our write.
    sigset_t pipeSignal, old;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
    bool ok = true;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // Saved before the signal calls can change errno, and restored afterwards for the caller.
    const int error = errno;
    if (!ok && error == EPIPE) {
        const timespec zero{};
        // With a zero timeout, sigtimedwait takes a pending SIGPIPE without waiting, so restoring
        // the mask delivers none.
        sigtimedwait(&pipeSignal, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = error;
    return ok;
}

}  // namespace slabkit
