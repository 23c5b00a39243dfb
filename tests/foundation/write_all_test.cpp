#include "foundation/write_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <string>
#include <thread>

#include "support/eventually.h"

namespace slabkit {
namespace {

struct Pipe {
    int read = -1, write = -1;
    Pipe() {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        read = fds[0];
        write = fds[1];
    }
    ~Pipe() {
        if (read >= 0) ::close(read);
        if (write >= 0) ::close(write);
    }
    std::string Drain(size_t size) const {
        std::string bytes;
        char buffer[4096];
        while (bytes.size() < size) {
            const ssize_t n = ::read(read, buffer, sizeof buffer);
            if (n <= 0) break;
            bytes.append(buffer, static_cast<size_t>(n));
        }
        return bytes;
    }
};

std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 23);
    return bytes;
}

std::atomic<int> signalsSeen{0};
void CountSignal(int) { signalsSeen.fetch_add(1); }

// The writer blocks on a full pipe; a signal handler installed without SA_RESTART
// makes that write fail with EINTR. The write must be taken up again, not given up.
TEST(WriteAll, GoesOnAfterASignalInterruptsABlockedWrite) {
    Pipe pipe;
    ASSERT_EQ(::fcntl(pipe.write, F_SETFL, O_NONBLOCK), 0);
    const std::string filler(4096, 'f');
    size_t filled = 0;
    for (ssize_t n; (n = ::write(pipe.write, filler.data(), filler.size())) > 0;)
        filled += size_t(n);
    ASSERT_EQ(errno, EAGAIN);
    ASSERT_EQ(::fcntl(pipe.write, F_SETFL, 0), 0);

    struct sigaction action {
    }, previous{};
    action.sa_handler = CountSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
    signalsSeen = 0;

    const std::string payload = Pattern(100);  // below PIPE_BUF: waits for room, writes nothing
    std::atomic<pid_t> writerId{0};
    std::atomic<bool> finished{false};
    bool written = false;
    std::thread writer([&] {
        writerId = ::gettid();
        written = WriteAll(pipe.write, payload);
        finished = true;
    });
    // Whatever fails below, the writer is let go (its reader leaves) and joined.
    struct JoinAtEnd {
        std::thread& thread;
        Pipe& pipe;
        ~JoinAtEnd() {
            if (!thread.joinable()) return;
            ::close(pipe.read);
            pipe.read = -1;
            thread.join();
        }
    } joinAtEnd{writer, pipe};
    // In write(2) (syscall 1) and asleep there, as /proc shows it.
    auto inWrite = [&] {
        if (writerId == 0) return false;
        std::ifstream file("/proc/self/task/" + std::to_string(writerId) + "/syscall");
        std::string number;
        return static_cast<bool>(file >> number) && number == "1";
    };
    ASSERT_TRUE(testing::Eventually(inWrite));
    ASSERT_EQ(::pthread_kill(writer.native_handle(), SIGUSR1), 0);
    ASSERT_TRUE(testing::Eventually([] { return signalsSeen > 0; }));
    // Back in write after the interruption, or given up.
    ASSERT_TRUE(testing::Eventually([&] { return finished || inWrite(); }));
    EXPECT_FALSE(finished) << "WriteAll gave up after EINTR";

    EXPECT_EQ(pipe.Drain(filled).size(), filled);  // room for the payload
    testing::Eventually([&] { return finished.load(); });
    ::sigaction(SIGUSR1, &previous, nullptr);
    ASSERT_TRUE(finished);
    writer.join();
    ASSERT_TRUE(written);
    EXPECT_EQ(pipe.Drain(payload.size()), payload);
}

// More than a pipe holds goes out in several short writes, in order.
TEST(WriteAll, WritesEverythingThroughShortWrites) {
    Pipe pipe;
    const std::string payload = Pattern(1 << 20);
    bool written = false;
    std::thread writer([&] { written = WriteAll(pipe.write, payload); });
    const std::string received = pipe.Drain(payload.size());
    writer.join();
    EXPECT_TRUE(written);
    EXPECT_TRUE(received == payload);
}

TEST(WriteAll, FailsWithTheReasonAndWithoutSigpipe) {
    Pipe closed;
    ::close(closed.read);
    closed.read = -1;
    struct Case {
        const char* what;
        int fd;
        std::string bytes;
        bool ok;
        int error;
    };
    const Case cases[] = {
        {"reader gone", closed.write, "data", false, EPIPE},
        {"no descriptor", -1, "data", false, EBADF},
        {"read-only descriptor", ::open("/dev/null", O_RDONLY | O_CLOEXEC), "data", false, EBADF},
        {"nothing to write", -1, "", false, EBADF},
        {"nothing to write, open", closed.write, "", true, 0},
    };
    for (const Case& c : cases) {
        errno = 0;
        EXPECT_EQ(WriteAll(c.fd, c.bytes), c.ok) << c.what;
        if (!c.ok) {
            EXPECT_EQ(errno, c.error) << c.what;
        }
    }
    ::close(cases[2].fd);
    sigset_t pending;
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));  // the test process is still here, too
}

}  // namespace
}  // namespace slabkit
