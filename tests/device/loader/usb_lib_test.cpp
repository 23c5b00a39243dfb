/*
 * Tests TUSBLib, the loader's USB command layer, in two ways. A ScriptedBus runs `onSent` for
 * every buffer sent and answers from a queue of replies, so each test decides exactly what comes
 * back. A simulated tablet made from a SimFolder keeps its mode, settings, storage and log in
 * files. CountingSleeper takes every wait the library makes, so tests can assert retry counts and
 * total milliseconds without real time passing. The cases cover the command bytes, matching status
 * tags, keeping and reopening the connection, the retry and stall rules of writes and formats,
 * exclusive use of the device across threads, and the adb path of EnterLoaderMode.
 */
#include "device/loader/usb_lib.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <optional>
#include <thread>

#include "device/loader/loader_protocol.h"
#include "device/scripted_bus.h"
#include "device/sim_folder.h"
#include "device/sim_state.h"
#include "support/eventually.h"
#include "support/read_file.h"

namespace slabkit {
namespace {

using testing::CountingSleeper;
using testing::ScriptedBus;
using testing::SimFolder;

// Turns the fixed-size command array into a vector so it compares directly with an entry of
// `bus.sent`.
std::vector<uint8_t> Bytes(const Cbw& cbw) { return std::vector<uint8_t>(cbw.begin(), cbw.end()); }

// ---- The byte stream, against a scripted device ------------------------------

class ScriptedLoader : public ::testing::Test {
  protected:
    // Answers every CBW with a status carrying its tag.
    void AnswerEveryCommand(uint8_t status = 0) {
        // Only a command-sized buffer gets a status back; data blocks get none. The tag is rebuilt
        // from bytes 4-5 only, low byte first: bytes 34 12 give 0x1234. This replaces any earlier
        // `onSent`, so calling it again changes the status for every command that follows.
        bus.onSent = [status](ScriptedBus& b, const std::vector<uint8_t>& bytes) {
            if (bytes.size() != kCbwSize) return;
            const uint32_t tag = uint32_t(bytes[4]) | uint32_t(bytes[5]) << 8;
            // Replies are pushed under the bus mutex, because some tests run commands from other
            // threads while this callback is active.
            std::lock_guard lock(b.mutex);
            b.replies.push_back({UsbIoStatus::Ok, ScriptedBus::Status(tag, status)});
        };
    }

    // Declared before `usb`, so the bus and the sleeper are built first and are still alive for
    // the whole life of the library object that holds them.
    ScriptedBus bus;
    CountingSleeper sleeper;
    TUSBLib usb{bus, sleeper};
};

// A ready check is one command and one matching status. `TagOf(0)` gives the tag of the first
// command sent, which is what the expected command is rebuilt with.
TEST_F(ScriptedLoader, TestUnitReadyWantsAStatusWithItsOwnTag) {
    AnswerEveryCommand();
    EXPECT_TRUE(usb.TestUnitReady(ScriptedBus::kPath));
    ASSERT_EQ(bus.sent.size(), 1u);
    EXPECT_EQ(bus.sent[0], Bytes(BuildCbw(kOpTestUnitReady, bus.TagOf(0))));
}

// Each failure case loads its own reply queue. An empty queue, an 8-byte status and a NoDevice
// read must all come back as not ready.
TEST_F(ScriptedLoader, TestUnitReadyFailures) {
    struct Case {
        const char* name;
        std::vector<ScriptedBus::Reply> replies;
    };
    // The short status holds only the signature and a tag, so it is cut off before the residue and
    // status bytes.
    const std::vector<Case> cases = {
        {"no reply", {}},
        {"short status", {{UsbIoStatus::Ok, {0x55, 0x53, 0x42, 0x53, 0, 0, 0, 0}}}},
        {"device gone", {{UsbIoStatus::NoDevice, {}}}},
    };
    // `assign` replaces the whole queue, so no reply left from one case can make the next case
    // pass.
    for (const Case& c : cases) {
        bus.replies.assign(c.replies.begin(), c.replies.end());
        EXPECT_FALSE(usb.TestUnitReady(ScriptedBus::kPath)) << c.name;
    }
    // A status with a foreign tag is never taken as the answer.
    bus.onSent = [](ScriptedBus& b, const std::vector<uint8_t>& bytes) {
        // Answers with the command's tag plus one, so no status ever matches and the check has
        // nothing it may accept.
        b.replies.push_back(
            {UsbIoStatus::Ok, ScriptedBus::Status(bytes[4] + 1u + (bytes[5] << 8))});
    };
    EXPECT_FALSE(usb.TestUnitReady(ScriptedBus::kPath));
}

// A status with a tag no command used is waiting before the check starts. The check must read past
// it and take its own status; the empty queue afterwards shows that both were read.
TEST_F(ScriptedLoader, TestUnitReadyDropsAStatusLeftBehind) {
    bus.replies.push_back({UsbIoStatus::Ok, ScriptedBus::Status(0xFFFFFFFF)});
    AnswerEveryCommand();
    EXPECT_TRUE(usb.TestUnitReady(ScriptedBus::kPath));
    EXPECT_TRUE(bus.replies.empty());
}

// An empty path fails before the bus is opened at all. A path that is not on the bus fails too,
// and so does a device that is missing. No bytes are sent in any of these cases.
TEST_F(ScriptedLoader, NoDeviceOrNoPathMeansNotReady) {
    EXPECT_FALSE(usb.TestUnitReady(""));
    EXPECT_EQ(bus.opens, 0);
    EXPECT_FALSE(usb.TestUnitReady("scripted:2"));
    bus.present = false;
    EXPECT_FALSE(usb.TestUnitReady(ScriptedBus::kPath));
    EXPECT_TRUE(bus.sent.empty());
}

// Two checks in a row share one open. A single NoDevice failure on the kept connection makes the
// library open again and retry, which gives two opens and success. The same failure while the
// device is absent ends in not ready, and the device answers again once it is back.
TEST_F(ScriptedLoader, TheDeviceStaysOpenAndIsReopenedWhenItWentAway) {
    AnswerEveryCommand();
    EXPECT_TRUE(usb.TestUnitReady(ScriptedBus::kPath));
    EXPECT_TRUE(usb.TestUnitReady(ScriptedBus::kPath));
    EXPECT_EQ(bus.opens, 1);
    // Re-plugged: the kept connection fails before anything reached the device.
    bus.outStatus = UsbIoStatus::NoDevice;
    bus.outFailuresLeft = 1;
    EXPECT_TRUE(usb.TestUnitReady(ScriptedBus::kPath));
    EXPECT_EQ(bus.opens, 2);
    // Unplugged for good.
    bus.outFailuresLeft = 1;
    bus.present = false;
    EXPECT_FALSE(usb.TestUnitReady(ScriptedBus::kPath));
    bus.present = true;
    EXPECT_TRUE(usb.TestUnitReady(ScriptedBus::kPath));
}

// The block has a pattern of i*7, so a block that was cut short or reordered would not match. The
// status comes at once, so no sleep happens.
TEST_F(ScriptedLoader, WriteSendsCommandThenDataAndWaitsForItsStatus) {
    AnswerEveryCommand();
    std::vector<uint8_t> block(kBlockSize);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7);
    EXPECT_EQ(usb.WriteSectors(ScriptedBus::kPath, 0x2000, kBlockSize, block.data(), kBlockSectors),
              LoaderReply::Passed);
    ASSERT_EQ(bus.sent.size(), 2u);
    EXPECT_EQ(bus.sent[0], Bytes(BuildCbw(kOpWriteSectors, bus.TagOf(0), 0x2000, 32)));
    EXPECT_EQ(bus.sent[1], block);
    EXPECT_EQ(sleeper.count, 0);
}

// The status only appears during the second sleep, so the write looks, sleeps, looks, sleeps and
// then finds it. Each sleep is 3000 ms.
TEST_F(ScriptedLoader, WriteWhoseStatusComesLate) {
    uint8_t data[512] = {};
    int attempts = 0;
    sleeper.onSleep = [&](int count) {
        attempts = count;
        if (count == 2) bus.replies.push_back({UsbIoStatus::Ok, ScriptedBus::Status(bus.TagOf(0))});
    };
    EXPECT_EQ(usb.WriteSectors(ScriptedBus::kPath, 5, sizeof data, data, 1), LoaderReply::Passed);
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(sleeper.totalMs, 2 * 3000);
}

// With no status ever coming, the write makes 100 sleeps of 3000 ms, 300 seconds in all, and then
// reports NoAnswer.
TEST_F(ScriptedLoader, WriteWithoutStatusFailsAfterHundredAttempts) {
    uint8_t data[512] = {};
    EXPECT_EQ(usb.WriteSectors(ScriptedBus::kPath, 0, sizeof data, data, 1), LoaderReply::NoAnswer);
    EXPECT_EQ(sleeper.count, 100);
    EXPECT_EQ(sleeper.totalMs, 100 * 3000);
}

// A status that says failed is an answer: it is not waited for again, and it is read
// as the loader wrote it (whatever non-zero value it holds).
TEST_F(ScriptedLoader, WriteAnsweredWithAFailedStatusFailsAtOnce) {
    // Each value is a fresh run: the answer is set again and the sleep counter is reset. An empty
    // queue afterwards shows that the failed status was read off the bus and not left for the next
    // command.
    for (uint8_t status : {1, 2, 0xFF}) {
        AnswerEveryCommand(status);
        sleeper.count = 0;
        uint8_t data[512] = {};
        EXPECT_EQ(usb.WriteSectors(ScriptedBus::kPath, 0x40, sizeof data, data, 1),
                  LoaderReply::Failed)
            << int(status);
        EXPECT_EQ(sleeper.count, 0) << int(status);
        EXPECT_TRUE(bus.replies.empty());
    }
}

// With `failAlways`, every OUT transfer times out. A command that never went out is not waited
// for, so there is no sleep at all.
TEST_F(ScriptedLoader, WriteThatDidNotGoOutFailsAtOnce) {
    bus.outStatus = UsbIoStatus::Timeout;
    bus.failAlways = true;
    uint8_t data[512] = {};
    EXPECT_EQ(usb.WriteSectors(ScriptedBus::kPath, 0, sizeof data, data, 1), LoaderReply::NoAnswer);
    EXPECT_EQ(sleeper.count, 0);
}

// A device that went away ends a write at once, wherever the write was: no retry loop.
TEST_F(ScriptedLoader, WriteToADeviceThatWentAwayIsDisconnectedAtOnce) {
    // Each case builds its own bus, sleeper and library, so a connection kept by one case cannot
    // change the next. LastTransferError is called on the class, and every case must leave some
    // text in it.
    struct Case {
        const char* what;
        std::function<void(ScriptedBus&)> setUp;
    };
    const Case cases[] = {
        {"not there at all", [](ScriptedBus& b) { b.present = false; }},
        {"gone before the command",
         [](ScriptedBus& b) {
             b.outStatus = UsbIoStatus::NoDevice;
             b.failAlways = true;
         }},
        {"gone during the data",
         [](ScriptedBus& b) {
             // Once the command is out, the device disappears and the next OUT transfer, the data,
             // fails once with a plain I/O error. The device being gone is what must turn this
             // into Disconnected.
             b.onSent = [](ScriptedBus& bus, const std::vector<uint8_t>& bytes) {
                 if (bytes.size() != kCbwSize) return;
                 bus.present = false;
                 bus.outStatus = UsbIoStatus::Error;  // libusb's I/O error of an unplug
                 bus.outFailuresLeft = 1;
             };
         }},
        {"gone while the status was awaited",
         [](ScriptedBus& b) {
             // The command and the data both go out. After the data the device disappears, and the
             // read for the status returns NoDevice.
             b.onSent = [](ScriptedBus& bus, const std::vector<uint8_t>& bytes) {
                 if (bytes.size() == kCbwSize) return;
                 bus.present = false;
                 bus.replies.push_back({UsbIoStatus::NoDevice, {}});
             };
         }},
    };
    for (const Case& c : cases) {
        ScriptedBus fresh;
        CountingSleeper counting;
        TUSBLib lib(fresh, counting);
        c.setUp(fresh);
        uint8_t data[512] = {};
        EXPECT_EQ(lib.WriteSectors(ScriptedBus::kPath, 0x40, sizeof data, data, 1),
                  LoaderReply::Disconnected)
            << c.what;
        EXPECT_EQ(counting.count, 0) << c.what;
        EXPECT_FALSE(TUSBLib::LastTransferError().empty()) << c.what;
    }
}

// The status did not come in time, then the cable was pulled: the next look finds no
// device and ends the write, after one wait, not a hundred.
TEST_F(ScriptedLoader, WriteWaitingForItsStatusNoticesTheUnplugAtItsNextLook) {
    // Every sleep unplugs the device and queues a NoDevice read, so the first look after the first
    // sleep ends the write.
    sleeper.onSleep = [&](int) {
        bus.present = false;
        bus.replies.push_back({UsbIoStatus::NoDevice, {}});  // the kept connection has no device
    };
    uint8_t data[512] = {};
    EXPECT_EQ(usb.WriteSectors(ScriptedBus::kPath, 0, sizeof data, data, 1),
              LoaderReply::Disconnected);
    EXPECT_EQ(sleeper.count, 1);
}

// The stop is requested inside the first wait. The write returns NoAnswer instead of looking
// again, which the single sleep shows.
TEST_F(ScriptedLoader, StopDuringTheWaitForAWriteStatusEndsTheWriteAtOnce) {
    std::stop_source stop;
    sleeper.onSleep = [&](int) { stop.request_stop(); };
    uint8_t data[512] = {};
    EXPECT_EQ(usb.WriteSectors(ScriptedBus::kPath, 0, sizeof data, data, 1, stop.get_token()),
              LoaderReply::NoAnswer);
    EXPECT_EQ(sleeper.count, 1);
}

// Between two looks for a write's status the device is free: another thread's command
// gets through, and the write's status it reads on the way is kept for the write.
TEST_F(ScriptedLoader, AnotherCommandGetsThroughWhileAWriteWaitsAndLeavesItsStatus) {
    // Only ready checks are answered at once. The write's status is held back and pushed during
    // the write's first sleep.
    bus.onSent = [](ScriptedBus& b, const std::vector<uint8_t>& bytes) {
        if (bytes.size() == kCbwSize && bytes[15] == kOpTestUnitReady) {
            b.replies.push_back({UsbIoStatus::Ok, ScriptedBus::Status(uint32_t(bytes[4]) |
                                                                      uint32_t(bytes[5]) << 8)});
        }
    };
    std::future<bool> other;
    // This runs during the write's first wait. The write's status is queued ahead of the check's
    // status, so the check reads it first and must keep it for the write. The 5-second limit fails
    // the test if the write holds the device while it sleeps. One sleep in all proves the write
    // then found its kept status at its next look.
    sleeper.onSleep = [&](int count) {
        if (count != 1) return;
        const uint32_t writeTag = bus.TagOf(0);
        {
            std::lock_guard lock(bus.mutex);  // the write's status arrives late ...
            bus.replies.push_back({UsbIoStatus::Ok, ScriptedBus::Status(writeTag)});
        }
        // ... and a connection check on another thread reads it first.
        other =
            std::async(std::launch::async, [&] { return usb.TestUnitReady(ScriptedBus::kPath); });
        ASSERT_EQ(other.wait_for(std::chrono::seconds(5)), std::future_status::ready)
            << "the check waited behind the write";
    };
    uint8_t data[512] = {};
    EXPECT_EQ(usb.WriteSectors(ScriptedBus::kPath, 0, sizeof data, data, 1), LoaderReply::Passed);
    EXPECT_TRUE(other.get());
    EXPECT_EQ(sleeper.count, 1);
}

// Read sectors (0x14): the command, then the data, then the status.
TEST_F(ScriptedLoader, ReadSectorsTakesTheDataThenItsStatus) {
    // The pattern i*13+1 has no zero byte at the start and differs from the 0xEE fill, so a read
    // that copied nothing, or only part, is caught.
    std::vector<uint8_t> stored(kBlockSize);
    for (size_t i = 0; i < stored.size(); ++i) stored[i] = static_cast<uint8_t>(i * 13 + 1);
    const std::vector<uint8_t> firstHalf(stored.begin(), stored.begin() + kBlockSize / 2);
    const std::vector<uint8_t> secondHalf(stored.begin() + kBlockSize / 2, stored.end());
    struct Case {
        const char* what;
        std::function<void(ScriptedBus&, uint32_t tag)> answer;
        LoaderReply expected;
    };
    // The second case puts a status with a foreign tag before the data and splits the data into
    // two transfers. The read has to skip that status and join both halves in order.
    const Case cases[] = {
        {"data and a passed status",
         [&](ScriptedBus& b, uint32_t tag) {
             b.replies.push_back({UsbIoStatus::Ok, stored});
             b.replies.push_back({UsbIoStatus::Ok, ScriptedBus::Status(tag)});
         },
         LoaderReply::Passed},
        {"data in two transfers, after another command's status",
         [&](ScriptedBus& b, uint32_t tag) {
             b.replies.push_back({UsbIoStatus::Ok, ScriptedBus::Status(tag + 1)});
             b.replies.push_back({UsbIoStatus::Ok, firstHalf});
             b.replies.push_back({UsbIoStatus::Ok, secondHalf});
             b.replies.push_back({UsbIoStatus::Ok, ScriptedBus::Status(tag)});
         },
         LoaderReply::Passed},
        {"refused: a failed status alone",
         [](ScriptedBus& b, uint32_t tag) {
             b.replies.push_back({UsbIoStatus::Ok, ScriptedBus::Status(tag, 1)});
         },
         LoaderReply::Failed},
        {"data, then a failed status",
         [&](ScriptedBus& b, uint32_t tag) {
             b.replies.push_back({UsbIoStatus::Ok, stored});
             b.replies.push_back({UsbIoStatus::Ok, ScriptedBus::Status(tag, 1)});
         },
         LoaderReply::Failed},
        {"no answer", [](ScriptedBus&, uint32_t) {}, LoaderReply::NoAnswer},
        {"gone during the data",
         [](ScriptedBus& b, uint32_t) {
             b.present = false;
             b.replies.push_back({UsbIoStatus::NoDevice, {}});
         },
         LoaderReply::Disconnected},
    };
    // Fresh objects for every case. `onSent` passes the tag to the case's answer, which queues
    // that case's replies.
    for (const Case& c : cases) {
        ScriptedBus fresh;
        CountingSleeper counting;
        TUSBLib lib(fresh, counting);
        // A read sends only its command, so this runs once per case, and the single entry in
        // `sent` confirms that nothing else went out.
        fresh.onSent = [&c](ScriptedBus& b, const std::vector<uint8_t>& bytes) {
            c.answer(b, uint32_t(bytes[4]) | uint32_t(bytes[5]) << 8);
        };
        std::vector<uint8_t> block(kBlockSize, 0xEE);
        EXPECT_EQ(
            lib.ReadSectors(ScriptedBus::kPath, 0x12340, kBlockSize, block.data(), kBlockSectors),
            c.expected)
            << c.what;
        // Whatever the outcome, the command itself must carry the read opcode, the LBA 0x12340 and
        // the count of 32 sectors.
        ASSERT_EQ(fresh.sent.size(), 1u) << c.what;
        EXPECT_EQ(fresh.sent[0], Bytes(BuildCbw(kOpReadSectors, fresh.TagOf(0), 0x12340, 32)))
            << c.what;
        if (c.expected == LoaderReply::Passed) {
            EXPECT_EQ(block, stored) << c.what;
        }
        // An empty queue shows that every queued reply was read, on failure as well. No sleep
        // shows that a read does not poll for its status the way a write does.
        EXPECT_TRUE(fresh.replies.empty()) << c.what;
        EXPECT_EQ(counting.count, 0) << c.what;
    }
}

// ---- Format: the loader's answers to test unit ready, byte for byte ----------------

// One answer to a format poll: the status byte and bytes 8-11 (the residue, high byte
// first), or no status at all.
struct PollAnswer {
    // With -1 no status is queued for that poll. StatusBytes is only used with values of 0 or
    // more.
    int status;  // -1: no status comes
    // Bytes 8-11 as the loader sends them: the total in 8-9 and the current block in 10-11, each
    // high byte first.
    std::array<uint8_t, 4> residue;
};
// Idle is status 0 with residue 00 00 00 06.
constexpr PollAnswer kIdle = {0, {0x00, 0x00, 0x00, 0x06}};
// Silence: no status is queued for this poll.
constexpr PollAnswer kSilent = {-1, {}};
// Erasing: block `current` of 0x0400.
constexpr PollAnswer Busy(uint16_t current) {
    // Busy(0x0155) gives status 1 with residue 04 00 01 55, that is block 0x0155 of a total of
    // 0x0400.
    return {1, {0x04, 0x00, uint8_t(current >> 8), uint8_t(current)}};
}

// Builds a passed or failed status for the tag, then writes the answer's four residue bytes over
// bytes 8-11.
std::vector<uint8_t> StatusBytes(uint32_t tag, const PollAnswer& answer) {
    std::vector<uint8_t> csw = ScriptedBus::Status(tag, uint8_t(answer.status));
    std::copy(answer.residue.begin(), answer.residue.end(), csw.begin() + 8);
    return csw;
}

// Makes `bus` a loader that answers a format request as the loader does (status 1,
// total 0x0400, block 0; nothing when `requestAnswered` is false) and poll n with
// script[n], the last entry again once the script is over; `polls` counts the polls.
void AnswerFormat(ScriptedBus& bus, std::vector<PollAnswer> script, bool requestAnswered,
                  size_t& polls) {
    // The format request is told apart by its sub-code at byte 16, and every other command counts
    // as a poll. Poll n reads `script[min(n, size-1)]`: with a script of three entries, the fifth
    // poll reads the third. `polls` is held by reference, so the counter has to outlive the bus's
    // use of this callback.
    bus.onSent = [script = std::move(script), requestAnswered, &polls](
                     ScriptedBus& b, const std::vector<uint8_t>& bytes) {
        const uint32_t tag = uint32_t(bytes[4]) | uint32_t(bytes[5]) << 8;
        if (bytes[16] == kFormatSubCode) {
            if (requestAnswered) b.replies.push_back({UsbIoStatus::Ok, StatusBytes(tag, Busy(0))});
            return;
        }
        // The post-increment makes the first poll read `script[0]` and leaves `polls` holding the
        // number of polls made so far.
        const PollAnswer& answer = script[std::min(polls++, script.size() - 1)];
        if (answer.status >= 0) b.replies.push_back({UsbIoStatus::Ok, StatusBytes(tag, answer)});
    };
}

// Adds a script helper and a format helper that writes every progress callback into `events`.
class ScriptedFormat : public ScriptedLoader {
  protected:
    // Uses the fixture's own bus and `polls` counter, and always answers the request itself.
    void Script(std::vector<PollAnswer> script) {
        AnswerFormat(bus, std::move(script), true, polls);
    }
    // The callback gets the total and current block from each reported progress.
    LoaderReply Format(std::stop_token stop = {}) {
        return usb.FormatDevice(ScriptedBus::kPath, stop, [this](uint16_t total, uint16_t current) {
            events.push_back({total, current});
        });
    }

    size_t polls = 0;
    std::vector<FormatProgress> events;
};

// The request (0xFD) only flags the format: the loader answers the first polls idle,
// just as it will once the erase is over. Only an idle answer after the erase was seen
// under way ends the format.
TEST_F(ScriptedFormat, RequestThenPollsWithTheSameTagUntilIdleAfterBusy) {
    // Two idle answers come before the erase starts, then busy answers with one repeat, then idle.
    // The final silence is never reached. Every poll reuses the request's tag. 8 polls make 7
    // sleeps of 100 ms. The repeated 0x0155 and the request's own busy answer raise no event.
    Script({kIdle, kIdle, Busy(0), Busy(0x0155), Busy(0x0155), Busy(0x02AA), Busy(0x0400), kIdle,
            kSilent});
    EXPECT_EQ(Format(), LoaderReply::Passed);
    ASSERT_EQ(bus.sent.size(), 1u + 8u);
    const uint32_t tag = bus.TagOf(0);
    EXPECT_EQ(bus.sent[0], Bytes(BuildCbw(kOpTestUnitReady, tag, 0, 0, 0xFD)));
    for (size_t i = 1; i < bus.sent.size(); ++i)
        EXPECT_EQ(bus.sent[i], Bytes(BuildCbw(kOpTestUnitReady, tag))) << i;
    const std::vector<FormatProgress> expected = {
        {0x0400, 0}, {0x0400, 0x0155}, {0x0400, 0x02AA}, {0x0400, 0x0400}};
    EXPECT_EQ(events, expected) << "one event per change, none for the request's answer";
    EXPECT_EQ(sleeper.count, 7);
    EXPECT_EQ(sleeper.totalMs, 7 * 100);
    EXPECT_TRUE(bus.replies.empty()) << "a status was left on the IN endpoint";
}

// How a format run ends, by the loader's answers. No fixed overall limit: a slow
// erase is followed as long as its progress moves.
TEST_F(ScriptedLoader, FormatEndsByTheLoadersAnswers) {
    // 2000 busy answers, each one block further on, then idle: 2001 polls, with no overall limit
    // cutting the erase short.
    std::vector<PollAnswer> slowErase;  // 2000 polls, one block each
    for (uint16_t block = 0; block < 2000; ++block) slowErase.push_back(Busy(block));
    slowErase.push_back(kIdle);
    // Each value is held for 599 polls, one fewer than the 600 unchanged polls that count as
    // stalled, so this erase never stalls.
    std::vector<PollAnswer> creepingErase;  // a step every 599 polls: never stalled
    for (uint16_t step = 0; step < 4; ++step)
        creepingErase.insert(creepingErase.end(), 599, Busy(step));
    creepingErase.push_back(kIdle);
    // Ten idle answers, one poll with no status, then idle for ever. The gap restarts the count of
    // 30 idle answers, giving 10 + 1 + 30 polls.
    std::vector<PollAnswer> idleThenGap(10, kIdle);
    idleThenGap.push_back(kSilent);
    idleThenGap.push_back(kIdle);
    struct Case {
        const char* what;
        std::vector<PollAnswer> script;
        bool requestAnswered;
        LoaderReply expected;
        size_t polls;
    };
    // Stall counts: stuck at 0x155 ends after 602 polls, the 2 polls up to that value plus 600
    // that bring nothing new. Busy(0) from the start ends after 601. An answer that is never idle
    // or busy ends after 600. Thirty polls in a row with no status end the run as NoAnswer.
    const Case cases[] = {
        {"idle before the erase starts is not the end",
         {kIdle, kIdle, kIdle, kIdle, kIdle, Busy(0x200), kIdle},
         true,
         LoaderReply::Passed,
         7},
        {"never seen busy: done after 30 idle answers in a row",
         {kIdle},
         true,
         LoaderReply::Passed,
         30},
        {"a missing status breaks the idle run", idleThenGap, true, LoaderReply::Passed,
         10 + 1 + 30},
        {"busy at once, then idle", {Busy(0x100), kIdle}, true, LoaderReply::Passed, 2},
        {"a slow erase that keeps moving", slowErase, true, LoaderReply::Passed, 2001},
        {"a progress that moves less often than the stall limit", creepingErase, true,
         LoaderReply::Passed, 4 * 599 + 1},
        {"progress stuck at block 0x155",
         {Busy(0), Busy(0x155)},
         true,
         LoaderReply::Failed,
         2 + 600},
        {"busy without progress from the first poll",
         {Busy(0)},
         true,
         LoaderReply::Failed,
         1 + 600},
        {"an answer that is neither idle nor busy, for ever",
         {{0, {0x00, 0x00, 0x00, 0x00}}},
         true,
         LoaderReply::Failed,
         600},
        {"stops answering during the erase",
         {Busy(0), Busy(0x40), kSilent},
         true,
         LoaderReply::NoAnswer,
         2 + 30},
        {"never answers at all", {kSilent}, false, LoaderReply::NoAnswer, 30},
    };
    // Fresh objects and a fresh poll counter for each case, since AnswerFormat keeps a reference
    // to `polls`.
    for (const Case& c : cases) {
        ScriptedBus fresh;
        CountingSleeper counting;
        TUSBLib lib(fresh, counting);
        size_t polls = 0;
        AnswerFormat(fresh, c.script, c.requestAnswered, polls);
        EXPECT_EQ(lib.FormatDevice(ScriptedBus::kPath), c.expected) << c.what;
        EXPECT_EQ(polls, c.polls) << c.what;
        // There is one sleep between two polls, none before the first and none after the last, so
        // sleeps are always polls minus one.
        EXPECT_EQ(counting.count, int(c.polls) - 1) << c.what;
        if (c.expected != LoaderReply::Passed) {
            EXPECT_FALSE(TUSBLib::LastTransferError().empty()) << c.what;
        }
    }
}

TEST_F(ScriptedFormat, StopWhileTheEraseRunsEndsTheFormat) {
    // Block numbers 0, 8, 16, …, so every poll is new progress and raises one event.
    std::vector<PollAnswer> erase;
    for (uint16_t block = 0; block < 100; ++block) erase.push_back(Busy(block * 8));
    Script(erase);
    std::stop_source stop;
    // The stop is requested during the fifth sleep. The format ends without another poll: 5 polls
    // and 5 events, and the stopped run reports Failed.
    sleeper.onSleep = [&](int count) {
        if (count == 5) stop.request_stop();
    };
    EXPECT_EQ(Format(stop.get_token()), LoaderReply::Failed);
    EXPECT_EQ(sleeper.count, 5);
    EXPECT_EQ(polls, 5u);
    EXPECT_EQ(events.size(), 5u);
    // Stopped before the loader ever answered: it did not answer.
    ScriptedBus silent;
    TUSBLib lib(silent, sleeper);
    EXPECT_EQ(lib.FormatDevice(ScriptedBus::kPath, stop.get_token()), LoaderReply::NoAnswer);
}

TEST_F(ScriptedLoader, FormatEndsAtOnceOnAStopOrAnUnplug) {
    // Every command, the request and all polls included, gets a status of 1 with its own tag.
    AnswerEveryCommand(1);  // formatting, for ever
    std::stop_source stop;
    // The first run is stopped during the third sleep.
    sleeper.onSleep = [&](int count) {
        if (count == 3) stop.request_stop();
    };
    EXPECT_EQ(usb.FormatDevice(ScriptedBus::kPath, stop.get_token()), LoaderReply::Failed);
    EXPECT_EQ(sleeper.count, 3);
    sleeper.count = 0;
    // The second run loses the device during its second sleep, and the next read returns NoDevice,
    // which gives Disconnected after two sleeps.
    sleeper.onSleep = [&](int count) {
        if (count == 2) bus.present = false;
        if (count == 2) bus.replies.push_back({UsbIoStatus::NoDevice, {}});
    };
    EXPECT_EQ(usb.FormatDevice(ScriptedBus::kPath), LoaderReply::Disconnected);
    EXPECT_EQ(sleeper.count, 2);
    // With the device already gone before the run starts, the format reports Disconnected as well.
    bus.present = false;
    EXPECT_EQ(usb.FormatDevice(ScriptedBus::kPath), LoaderReply::Disconnected);
}

// Reset is one command whose status is read and consumed. A status of 1 is reported as Failed.
TEST_F(ScriptedLoader, ResetSendsFFAndReadsItsStatus) {
    AnswerEveryCommand();
    EXPECT_EQ(usb.ResetDevice(ScriptedBus::kPath), LoaderReply::Passed);
    ASSERT_EQ(bus.sent.size(), 1u);
    EXPECT_EQ(bus.sent[0], Bytes(BuildCbw(kOpResetDevice, bus.TagOf(0))));
    EXPECT_TRUE(bus.replies.empty());
    AnswerEveryCommand(1);
    EXPECT_EQ(usb.ResetDevice(ScriptedBus::kPath), LoaderReply::Failed);
}

// Read flash info: 0x1A, then the data (storage size in sectors first), then a status.
TEST_F(ScriptedLoader, StorageSizeComesFromReadFlashInfo) {
    // The first four bytes are the size in sectors, high byte first: 00 00 E9 00 reads as
    // 0x00E90000.
    const std::vector<uint8_t> info = {0x00, 0x00, 0xE9, 0x00, 0x00, 0x02,
                                       4,    8,    40,   1,    1};  // 0x00E90000 sectors
    struct Case {
        const char* what;
        std::function<void(ScriptedBus&, uint32_t tag)> answer;
        std::optional<uint32_t> expected;
    };
    const Case cases[] = {
        {"data then a passed status",
         [&](ScriptedBus& b, uint32_t tag) {
             b.replies.push_back({UsbIoStatus::Ok, info});
             b.replies.push_back({UsbIoStatus::Ok, ScriptedBus::Status(tag)});
         },
         0x00E90000u},
        {"an earlier command's status first",
         [&](ScriptedBus& b, uint32_t tag) {
             b.replies.push_back({UsbIoStatus::Ok, ScriptedBus::Status(tag + 1)});
             b.replies.push_back({UsbIoStatus::Ok, info});
             b.replies.push_back({UsbIoStatus::Ok, ScriptedBus::Status(tag)});
         },
         0x00E90000u},
        {"an unknown command: a failed status alone",
         [](ScriptedBus& b, uint32_t tag) {
             b.replies.push_back({UsbIoStatus::Ok, ScriptedBus::Status(tag, 1)});
         },
         std::nullopt},
        {"data, then a failed status",
         [&](ScriptedBus& b, uint32_t tag) {
             b.replies.push_back({UsbIoStatus::Ok, info});
             b.replies.push_back({UsbIoStatus::Ok, ScriptedBus::Status(tag, 1)});
         },
         std::nullopt},
        {"data too short",
         [&](ScriptedBus& b, uint32_t tag) {
             b.replies.push_back({UsbIoStatus::Ok, {1, 2, 3, 4}});
             b.replies.push_back({UsbIoStatus::Ok, ScriptedBus::Status(tag)});
         },
         std::nullopt},
        {"no answer", [](ScriptedBus&, uint32_t) {}, std::nullopt},
    };
    // The cases share the fixture's bus, so `sent` and `replies` are cleared each time to keep
    // `TagOf(0)` on this case's command and to drop replies left over from the last case.
    for (const Case& c : cases) {
        bus.sent.clear();
        bus.replies.clear();
        bus.onSent = [&c](ScriptedBus& b, const std::vector<uint8_t>& bytes) {
            c.answer(b, uint32_t(bytes[4]) | uint32_t(bytes[5]) << 8);
        };
        EXPECT_EQ(usb.ReadStorageSectors(ScriptedBus::kPath), c.expected) << c.what;
        ASSERT_EQ(bus.sent.size(), 1u) << c.what;
        EXPECT_EQ(bus.sent[0], Bytes(BuildCbw(kOpReadFlashInfo, bus.TagOf(0)))) << c.what;
    }
}

// Read chip info: 0x1B (direction in, command block of 6), 16 bytes whose first four
// name the chip, then a status. The loader's chip family comes from them, or else from
// the product id the bus lists for the device (2207:290a here: RK29xx).
TEST_F(ScriptedLoader, ChipInfoNamesTheLoadersChipFamily) {
    // The first four bytes are the name the library reads the chip family from. The later bytes
    // are only there to fill out the 16.
    const std::vector<uint8_t> rk29 = {0x58, 0x30, 0x39, 0x32, 0, 0, 0, 0,
                                       0,    0,    0,    0,    0, 0, 0, 0};  // "X092"
    const std::vector<uint8_t> rk31 = {0x42, 0x30, 0x31, 0x33, 1, 2,  3,  4,
                                       5,    6,    7,    8,    9, 10, 11, 12};
    const std::vector<uint8_t> unnamed = {'A', 'B', 'C', 'D', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    using Info = std::optional<std::array<uint8_t, 16>>;
    // Copies exactly the first 16 bytes. Every vector passed here holds at least that many.
    auto info = [](const std::vector<uint8_t>& bytes) {
        std::array<uint8_t, 16> array{};
        std::copy_n(bytes.begin(), 16, array.begin());
        return Info(array);
    };
    struct Case {
        const char* what;
        std::function<void(ScriptedBus&, uint32_t tag)> answer;
        Info expected;
        RkChipFamily family;
    };
    // Every failure, short or unknown answer still gives RK29, because the family then falls back
    // to the product id the bus lists. Only the RK31 case with a passed status gives another
    // family.
    const Case cases[] = {
        {"RK29xx, then a passed status",
         [&](ScriptedBus& b, uint32_t tag) {
             b.replies.push_back({UsbIoStatus::Ok, rk29});
             b.replies.push_back({UsbIoStatus::Ok, ScriptedBus::Status(tag)});
         },
         info(rk29), RkChipFamily::RK29},
        {"RK31xx: the chip info wins over the product id",
         [&](ScriptedBus& b, uint32_t tag) {
             b.replies.push_back({UsbIoStatus::Ok, ScriptedBus::Status(tag + 1)});
             b.replies.push_back({UsbIoStatus::Ok, rk31});
             b.replies.push_back({UsbIoStatus::Ok, ScriptedBus::Status(tag)});
         },
         info(rk31), RkChipFamily::RK31},
        {"a name the table does not know: the product id",
         [&](ScriptedBus& b, uint32_t tag) {
             b.replies.push_back({UsbIoStatus::Ok, unnamed});
             b.replies.push_back({UsbIoStatus::Ok, ScriptedBus::Status(tag)});
         },
         info(unnamed), RkChipFamily::RK29},
        {"an unknown command: a failed status alone",
         [](ScriptedBus& b, uint32_t tag) {
             b.replies.push_back({UsbIoStatus::Ok, ScriptedBus::Status(tag, 1)});
         },
         std::nullopt, RkChipFamily::RK29},
        {"data, then a failed status",
         [&](ScriptedBus& b, uint32_t tag) {
             b.replies.push_back({UsbIoStatus::Ok, rk31});
             b.replies.push_back({UsbIoStatus::Ok, ScriptedBus::Status(tag, 1)});
         },
         std::nullopt, RkChipFamily::RK29},
        {"data too short",
         [&](ScriptedBus& b, uint32_t tag) {
             b.replies.push_back({UsbIoStatus::Ok, {0x42, 0x30, 0x31, 0x33, 0, 0, 0, 0}});
             b.replies.push_back({UsbIoStatus::Ok, ScriptedBus::Status(tag)});
         },
         std::nullopt, RkChipFamily::RK29},
        {"no answer", [](ScriptedBus&, uint32_t) {}, std::nullopt, RkChipFamily::RK29},
    };
    // Clears the shared bus as in the flash info test. ReadLoaderChip sends its own command, and
    // `onSent` answers it with the same case script.
    for (const Case& c : cases) {
        bus.sent.clear();
        bus.replies.clear();
        bus.onSent = [&c](ScriptedBus& b, const std::vector<uint8_t>& bytes) {
            c.answer(b, uint32_t(bytes[4]) | uint32_t(bytes[5]) << 8);
        };
        EXPECT_EQ(usb.ReadChipInfo(ScriptedBus::kPath), c.expected) << c.what;
        ASSERT_EQ(bus.sent.size(), 1u) << c.what;
        // The command is built by hand here: signature, the low two bytes of the tag, a zero
        // length, flags 0x80 for data in, a command block length of 6 and opcode 0x1B.
        const Cbw expected = {'U',
                              'S',
                              'B',
                              'C',
                              uint8_t(bus.TagOf(0)),
                              uint8_t(bus.TagOf(0) >> 8),
                              0,
                              0,
                              0,
                              0,
                              0,
                              0,
                              0x80,
                              0,
                              6,
                              0x1B};
        EXPECT_EQ(bus.sent[0], Bytes(expected)) << c.what;
        EXPECT_EQ(usb.ReadLoaderChip(ScriptedBus::kPath), c.family) << c.what;
    }
    // With no answers at all, a path that is not on the bus and an empty path both give Unknown,
    // because no product id can be looked up.
    bus.onSent = {};
    EXPECT_EQ(usb.ReadLoaderChip("scripted:2"), RkChipFamily::Unknown) << "not on the bus";
    EXPECT_EQ(usb.ReadLoaderChip(""), RkChipFamily::Unknown);
}

// Whether thread `tid` of this process is asleep in the kernel (blocked on a lock,
// for one), as /proc shows it.
bool ThreadSleeps(pid_t tid) {
    // The stat line reads "pid (name) state …". The name may itself hold spaces or ')', so the
    // last ')' is searched for and the state letter sits two characters after it. 'S' is an
    // interruptible sleep.
    const std::string stat = testing::ReadFile("/proc/self/task/" + std::to_string(tid) + "/stat");
    const size_t nameEnd = stat.rfind(')');
    return nameEnd != std::string::npos && stat.size() > nameEnd + 2 && stat[nameEnd + 2] == 'S';
}

// The write's command starts a second thread that runs a ready check. The write only goes on once
// that thread is done or asleep. The order of `sent` then shows whether the check got in between
// the write's command and its data.
TEST_F(ScriptedLoader, AnotherThreadsCommandWaitsForTheWriteToEnd) {
    std::atomic<pid_t> secondTid{0};
    std::atomic<bool> secondDone{false};
    std::jthread second;
    int openedBefore = 0;
    // Runs for every buffer. Only the write's command starts the second thread, and it records how
    // many opens there had been at that moment.
    bus.onSent = [&](ScriptedBus& b, const std::vector<uint8_t>& bytes) {
        if (bytes.size() == kCbwSize && bytes[15] == kOpWriteSectors) {
            openedBefore = b.opens;
            // Between the write's command and its data, another thread asks the same
            // device; it must not get in before the write's status is read. The write
            // goes on once that thread is blocked (nothing else puts it to sleep) or,
            // were the device not held, once its command is through.
            second = std::jthread([&] {
                secondTid = ::gettid();
                usb.TestUnitReady(ScriptedBus::kPath);
                secondDone = true;
            });
            EXPECT_TRUE(testing::Eventually(
                [&] { return secondDone || (secondTid != 0 && ThreadSleeps(secondTid)); }));
        }
        // A command gets a status only if it is a ready check. The data block, identified by its
        // size, brings the write's status, with the tag of the first command sent.
        if (bytes.size() != kBlockSize) {
            const uint32_t tag = uint32_t(bytes[4]) | uint32_t(bytes[5]) << 8;
            if (bytes[15] == kOpTestUnitReady)
                b.replies.push_back({UsbIoStatus::Ok, ScriptedBus::Status(tag)});
        } else {
            b.replies.push_back({UsbIoStatus::Ok, ScriptedBus::Status(b.TagOf(0))});
        }
    };
    std::vector<uint8_t> block(kBlockSize, 9);
    EXPECT_EQ(usb.WriteSectors(ScriptedBus::kPath, 0, kBlockSize, block.data(), kBlockSectors),
              LoaderReply::Passed);
    // Joined before the asserts, so the check has finished and its command is already in `sent`.
    second.join();
    ASSERT_EQ(bus.sent.size(), 3u);
    EXPECT_EQ(bus.sent[0][15], kOpWriteSectors);
    EXPECT_EQ(bus.sent[1], block);
    EXPECT_EQ(bus.sent[2][15], kOpTestUnitReady);
    EXPECT_EQ(openedBefore, 1);
}

// ---- Against the simulated tablet ----------------------------------------------

class RecordingUsbLib : public TUSBLib {
  public:
    using TUSBLib::TUSBLib;
    // Each adb launch's argument list, in order. No process is started.
    std::vector<std::vector<std::string>> launches;
    std::function<void()> onLaunch;
    // What "adb devices" prints; how often it was asked.
    std::string adbDevices = "List of devices attached\nSIM0001\tdevice\n\n";
    // Counts the calls to ListAdbDevices, so tests can check how often the serial was chosen.
    int adbListings = 0;

  protected:
    // Records the launch, then runs `onLaunch`, which lets a test change the tablet's mode the way
    // a reboot would.
    void LaunchAdbHidden(const std::vector<std::string>& params) override {
        launches.push_back(params);
        if (onLaunch) onLaunch();
    }
    std::string ListAdbDevices(std::stop_token) override {
        ++adbListings;
        return adbDevices;
    }
};

class SimulatedLoader : public ::testing::Test {
  protected:
    // The tablet starts in loader mode, and a format shows busy for two polls.
    SimulatedLoader() {
        folder.SetMode("loader");
        folder.Write("usb", "format_polls=2\n");
    }
    std::string Path() { return usb.GetDevicePath(); }

    SimFolder folder;
    // Declared after `folder` and before `usb`, so the folder exists when the bus is made from its
    // path, and the bus exists before the library that refers to it.
    std::unique_ptr<UsbBus> bus = MakeSimulatedUsbBus(folder.Path());
    CountingSleeper sleeper;
    RecordingUsbLib usb{*bus, sleeper};
};

// 0x100000 sectors of 512 bytes each is 512 MiB. The file must end right after the far block, read
// zeros around the near block, and take far fewer disk blocks than its size.
TEST_F(SimulatedLoader, WritesLandAtTheirSectorsInASparseFile) {
    const std::string path = Path();
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(usb.TestUnitReady(path));
    std::vector<uint8_t> first(kBlockSize, 0xA5);
    std::vector<uint8_t> second(kBlockSize, 0x5A);
    const uint32_t farLba = 0x100000;  // 512 MiB in
    EXPECT_EQ(usb.WriteSectors(path, 0x2000, kBlockSize, first.data(), kBlockSectors),
              LoaderReply::Passed);
    EXPECT_EQ(usb.WriteSectors(path, farLba, kBlockSize, second.data(), kBlockSectors),
              LoaderReply::Passed);
    struct stat info {};
    ASSERT_EQ(stat(folder.File("storage.img").c_str(), &info), 0);
    ASSERT_EQ(uint64_t(info.st_size), farLba * 512ull + kBlockSize);
    EXPECT_EQ(folder.ReadAt("storage.img", 0x2000 * 512 - 16, 16), std::string(16, '\0'));
    EXPECT_EQ(folder.ReadAt("storage.img", 0x2000 * 512, kBlockSize),
              std::string(kBlockSize, '\xA5'));
    EXPECT_EQ(folder.ReadAt("storage.img", 0x2000 * 512 + kBlockSize, 16), std::string(16, '\0'));
    // Asks for one byte past the block, but the file ends there, so only the block's bytes come
    // back.
    EXPECT_EQ(folder.ReadAt("storage.img", farLba * 512ull, kBlockSize + 1),
              std::string(kBlockSize, '\x5A'));
    EXPECT_LT(info.st_blocks * 512, info.st_size / 4) << "the storage file is not sparse";
}

// With format_polls=2 there are four polls, idle, busy, busy, idle, and so three sleeps. The log's
// fifth ready check is the one made after the format.
TEST_F(SimulatedLoader, FormatEmptiesTheStorageAndLeavesNoStatusBehind) {
    const std::string path = Path();
    std::vector<uint8_t> block(kBlockSize, 1);
    ASSERT_EQ(usb.WriteSectors(path, 0, kBlockSize, block.data(), kBlockSectors),
              LoaderReply::Passed);
    std::vector<FormatProgress> events;
    EXPECT_EQ(usb.FormatDevice(path, {},
                               [&](uint16_t total, uint16_t current) {
                                   events.push_back({total, current});
                               }),
              LoaderReply::Passed);
    // Idle before the erase starts, busy twice, then idle.
    EXPECT_EQ(sleeper.count, 3);
    const std::vector<FormatProgress> expected = {{0x0400, 0x0200}, {0x0400, 0x0400}};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(folder.Read("storage.img"), "");
    EXPECT_TRUE(usb.TestUnitReady(path));
    EXPECT_EQ(folder.Read("loader.log"),
              "WRITE_LBA 0x00000000 32\nFORMAT\nTEST_UNIT_READY\nTEST_UNIT_READY\n"
              "TEST_UNIT_READY\nTEST_UNIT_READY\nTEST_UNIT_READY\n");
}

// The simulated loader's other erases: one too quick to be seen busy, and one that
// stops moving.
TEST_F(SimulatedLoader, FormatsTooQuickToSeeOrStuck) {
    // format_polls=0 never shows busy, so 30 idle answers end the format after 29 sleeps with no
    // events.
    const std::string path = Path();
    std::vector<uint8_t> block(kBlockSize, 1);
    ASSERT_EQ(usb.WriteSectors(path, 0, kBlockSize, block.data(), kBlockSectors),
              LoaderReply::Passed);
    folder.Write("usb", "format_polls=0\n");
    int events = 0;
    auto count = [&](uint16_t, uint16_t) { ++events; };
    EXPECT_EQ(usb.FormatDevice(path, {}, count), LoaderReply::Passed);
    EXPECT_EQ(sleeper.count, 29) << "done after 30 idle answers";
    EXPECT_EQ(events, 0);
    EXPECT_EQ(folder.Read("storage.img"), "");

    // The second format moves to 0x40 and 0x80 of 0x100 blocks and then stalls. 602 sleeps means
    // 603 polls, and the error names block 128 of 256, which are 0x80 and 0x100.
    folder.Write("usb", "format_polls=4\nformat_stall=2\nformat_blocks=0x100\n");
    sleeper.count = 0;
    std::vector<FormatProgress> seen;
    EXPECT_EQ(usb.FormatDevice(path, {},
                               [&](uint16_t total, uint16_t current) {
                                   seen.push_back({total, current});
                               }),
              LoaderReply::Failed);
    const std::vector<FormatProgress> expected = {{0x100, 0x40}, {0x100, 0x80}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(sleeper.count, 1 + 2 + 599);
    EXPECT_NE(TUSBLib::LastTransferError().find("stopped at block 128 of 256"), std::string::npos)
        << TUSBLib::LastTransferError();
}

// The loader answers a write before it programs it: a block that fails to program is
// passed all the same, and only reading it back shows the old bytes still there.
TEST_F(SimulatedLoader, AWriteThatFailsToProgramIsPassedAndOnlyAReadBackShowsIt) {
    // Writes the old bytes first, then arranges for one program failure at 0x80.
    const std::string path = Path();
    const std::vector<uint8_t> old(kBlockSize, 0x11);
    const std::vector<uint8_t> fresh(kBlockSize, 0x22);
    ASSERT_EQ(usb.WriteSectors(path, 0x80, kBlockSize, old.data(), kBlockSectors),
              LoaderReply::Passed);
    folder.Write("usb", "program_fail_lba=0x80\nprogram_fail_times=1\n");
    ASSERT_TRUE(usb.TestUnitReady(path));  // the settings are read again here
    std::vector<uint8_t> read(kBlockSize);
    // The write is passed although the block did not change; only the read back shows the old
    // bytes.
    EXPECT_EQ(usb.WriteSectors(path, 0x80, kBlockSize, fresh.data(), kBlockSectors),
              LoaderReply::Passed);
    ASSERT_EQ(usb.ReadSectors(path, 0x80, kBlockSize, read.data(), kBlockSectors),
              LoaderReply::Passed);
    EXPECT_EQ(read, old);
    // Once only: the second try lands.
    EXPECT_EQ(usb.WriteSectors(path, 0x80, kBlockSize, fresh.data(), kBlockSectors),
              LoaderReply::Passed);
    ASSERT_EQ(usb.ReadSectors(path, 0x80, kBlockSize, read.data(), kBlockSectors),
              LoaderReply::Passed);
    EXPECT_EQ(read, fresh);
}

// The chip family of the simulated loader: its chip info, or its product id when it
// does not know read chip info.
TEST_F(SimulatedLoader, LoaderChipFromChipInfoOrProductId) {
    struct Case {
        const char* usbFile;
        RkChipFamily family;
    };
    // The settings file decides each case: a chip info value, or with chip_info=0 the product id
    // in `loader`. A product id or vendor id that the library does not map gives Unknown.
    const Case cases[] = {
        {"", RkChipFamily::RK29},
        {"chip_info=0x33313042\n", RkChipFamily::RK31},
        {"chip_info=0\n", RkChipFamily::RK29},
        {"chip_info=0\nloader=2207:310b\n", RkChipFamily::RK31},
        {"chip_info=0\nloader=2207:1234\n", RkChipFamily::Unknown},
        {"chip_info=0\nloader=1234:290a\n", RkChipFamily::Unknown},
    };
    const std::string path = "sim:1-1";  // the tablet, whichever ids it shows
    for (const Case& c : cases) {
        folder.Write("usb", c.usbFile);
        // This ready check also makes the simulator read the new settings before ReadLoaderChip
        // runs.
        ASSERT_TRUE(usb.TestUnitReady(path)) << c.usbFile;
        EXPECT_EQ(usb.ReadLoaderChip(path), c.family) << c.usbFile;
        // A ready check that passes right after it shows that ReadLoaderChip read every status it
        // caused.
        EXPECT_TRUE(usb.TestUnitReady(path)) << c.usbFile << ": a status was left behind";
    }
    EXPECT_NE(folder.Read("loader.log").find("READ_CHIP_INFO\n"), std::string::npos);
}

TEST_F(SimulatedLoader, ResetBringsTheTabletBackInNormalMode) {
    const std::string path = Path();
    // The status of the reset is read before the tablet changes mode. After that the tablet is in
    // normal mode and the loader path no longer answers.
    EXPECT_EQ(usb.ResetDevice(path), LoaderReply::Passed);  // its status comes before it leaves
    EXPECT_EQ(sim::ReadMode(folder.Path()), sim::TabletMode::Normal);
    EXPECT_FALSE(usb.TestUnitReady(path));
}

// The same kept path fails while the tablet is absent and works again once it is back in loader
// mode.
TEST_F(SimulatedLoader, AKeptConnectionSeesTheTabletLeave) {
    const std::string path = Path();
    EXPECT_TRUE(usb.TestUnitReady(path));
    folder.SetMode("absent");
    EXPECT_FALSE(usb.TestUnitReady(path));
    folder.SetMode("loader");
    EXPECT_TRUE(usb.TestUnitReady(path));
}

// Read sectors gives back what was written (zeros elsewhere); the simulator's faults: a
// block that lands corrupted a given number of times, and a tablet pulled out during a
// write, which ends that write at once.
TEST_F(SimulatedLoader, ReadsGiveBackWhatTheFaultsLeft) {
    // Block 0x40 comes back corrupted once, and the tablet is unplugged at the fourth write. The
    // writes go to 0x20, then 0x40 twice, so the fourth is the one to 0x60.
    folder.Write("usb", "corrupt_lba=0x40\ncorrupt_times=1\nunplug_at_write=4\n");
    const std::string path = Path();
    std::vector<uint8_t> block(kBlockSize);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 3);
    std::vector<uint8_t> read(kBlockSize);
    ASSERT_EQ(usb.WriteSectors(path, 0x20, kBlockSize, block.data(), kBlockSectors),
              LoaderReply::Passed);
    ASSERT_EQ(usb.ReadSectors(path, 0x20, kBlockSize, read.data(), kBlockSectors),
              LoaderReply::Passed);
    EXPECT_EQ(read, block);
    ASSERT_EQ(usb.ReadSectors(path, 0x400, kBlockSize, read.data(), kBlockSectors),
              LoaderReply::Passed);
    EXPECT_EQ(read, std::vector<uint8_t>(kBlockSize, 0));
    for (int time = 0; time < 2; ++time) {  // corrupted the first time only
        ASSERT_EQ(usb.WriteSectors(path, 0x40, kBlockSize, block.data(), kBlockSectors),
                  LoaderReply::Passed);
        ASSERT_EQ(usb.ReadSectors(path, 0x40, kBlockSize, read.data(), kBlockSectors),
                  LoaderReply::Passed);
        // Only the first byte is corrupted, by inverting it: block[0] is 0, so the first read
        // gives 0xFF there.
        EXPECT_EQ(read[0], time == 0 ? uint8_t(~block[0]) : block[0]) << time;
        EXPECT_TRUE(std::equal(read.begin() + 1, read.end(), block.begin() + 1)) << time;
    }
    // The unplug ends this write as Disconnected at once, with no sleep, and leaves the tablet
    // absent.
    EXPECT_EQ(usb.WriteSectors(path, 0x60, kBlockSize, block.data(), kBlockSectors),
              LoaderReply::Disconnected);
    EXPECT_EQ(sleeper.count, 0);
    EXPECT_EQ(sim::ReadMode(folder.Path()), sim::TabletMode::Absent);
    EXPECT_NE(folder.Read("loader.log").find("READ_LBA 0x00000040 32\n"), std::string::npos);
}

TEST_F(SimulatedLoader, OnlyTheLoaderAnswers) {
    // Normal, noaccess, absent and maskrom tablets never answer a loader command.
    for (const char* mode : {"normal", "noaccess", "absent", "maskrom"}) {
        folder.SetMode(mode);
        EXPECT_FALSE(usb.TestUnitReady("sim:1-1")) << mode;
    }
    folder.SetMode("loader");
    // In loader mode, only the tablet's own path answers; a different port or prefix does not.
    EXPECT_FALSE(usb.TestUnitReady("sim:1-2"));
    EXPECT_FALSE(usb.TestUnitReady("usb:1-1"));
}

TEST_F(SimulatedLoader, FaultyLoaderIsNeverTakenForAnAnswer) {
    // For each fault, a ready check fails, and a write waits out all 100 sleeps before NoAnswer.
    for (const char* fault : {"silent", "short", "badtag"}) {
        folder.Write("usb", std::string("fault=") + fault + "\n");
        sleeper.count = 0;
        EXPECT_FALSE(usb.TestUnitReady(Path())) << fault;
        uint8_t data[512] = {};
        EXPECT_EQ(usb.WriteSectors(Path(), 0, sizeof data, data, 1), LoaderReply::NoAnswer)
            << fault;
        EXPECT_EQ(sleeper.count, 100) << fault;
    }
}

// The simulated storage has a size: it tells it, and refuses writes past its end.
TEST_F(SimulatedLoader, StorageHasASizeItTellsAndKeeps) {
    // A size of 0x100 sectors. A write at 0xE0 ends exactly at the end, while one at 0xF0 would
    // run 16 sectors past it and is refused. The refused write is still logged, and the file stays
    // at 0x100 * 512 bytes.
    folder.Write("usb", "storage_sectors=0x100\n");
    const std::string path = Path();
    EXPECT_EQ(usb.ReadStorageSectors(path), 0x100u);
    std::vector<uint8_t> block(kBlockSize, 7);
    EXPECT_EQ(usb.WriteSectors(path, 0x100 - 32, kBlockSize, block.data(), kBlockSectors),
              LoaderReply::Passed);
    EXPECT_EQ(usb.WriteSectors(path, 0x100 - 16, kBlockSize, block.data(), kBlockSectors),
              LoaderReply::Failed);
    EXPECT_EQ(folder.Read("storage.img").size(), 0x100u * 512);
    EXPECT_TRUE(usb.TestUnitReady(path)) << "a status was left behind";

    // A loader that does not know the command (read again at the next test unit ready).
    folder.Write("usb", "flash_info=0\n");
    EXPECT_TRUE(usb.TestUnitReady(path));
    EXPECT_EQ(usb.ReadStorageSectors(path), std::nullopt);
    EXPECT_TRUE(usb.TestUnitReady(path));
    EXPECT_EQ(folder.Read("loader.log"),
              "READ_FLASH_INFO\nWRITE_LBA 0x000000E0 32\nWRITE_LBA 0x000000F0 32\nTEST_UNIT_READY\n"
              "TEST_UNIT_READY\nREAD_FLASH_INFO\nTEST_UNIT_READY\n");
}

TEST_F(SimulatedLoader, EnterLoaderModeAsksNothingWhenTheLoaderAnswers) {
    // The loader already answers, so no adb command is launched and nothing waits.
    usb.EnterLoaderMode();
    EXPECT_TRUE(usb.launches.empty());
    EXPECT_EQ(sleeper.count, 0);
}

// The tablet stays in normal mode: one adb listing, two reboot requests with different arguments,
// then the search gives up. 67 sleeps take 33200 ms in all.
TEST_F(SimulatedLoader, EnterLoaderModeAsksAdbTwiceThenGivesUp) {
    folder.SetMode("normal");
    usb.EnterLoaderMode();
    const std::vector<std::vector<std::string>> expected = {
        {"-s", "SIM0001", "shell", "reboot", "bootloader"},
        {"-s", "SIM0001", "reboot", "bootloader"}};
    EXPECT_EQ(usb.launches, expected);
    EXPECT_EQ(usb.adbListings, 1) << "the serial is chosen once";
    EXPECT_EQ(sleeper.count, 5 + 1 + 61);
    EXPECT_EQ(sleeper.totalMs, 5 * 500 + 200 + 61 * 500);
}

// The first launch brings up the loader, so only one request is made and the search ends after 6
// sleeps.
TEST_F(SimulatedLoader, EnterLoaderModeStopsSearchingOnceTheLoaderComesUp) {
    folder.SetMode("normal");
    usb.onLaunch = [&] { folder.SetMode("loader"); };
    usb.EnterLoaderMode();
    EXPECT_EQ(usb.launches.size(), 1u);
    EXPECT_EQ(sleeper.count, 5 + 1);
}

// Beside a phone adb also lists, the request goes to the tablet's serial, the one its
// USB serial number shows; when nothing tells them apart, to nobody.
TEST_F(SimulatedLoader, EnterLoaderModeAsksForTheTabletBesideAPhone) {
    // Two devices are listed by adb, and the tablet's USB serial picks SIM0001 from them. With an
    // empty serial, nothing tells the two apart and no request is sent.
    folder.SetMode("normal");
    folder.Write("serial", "SIM0001\n");
    folder.Write("usb", "phone=18d1:4ee2 PHONE0001\n");
    usb.adbDevices = "List of devices attached\nPHONE0001\tdevice\nSIM0001\tdevice\n\n";
    usb.onLaunch = [&] { folder.SetMode("loader"); };
    usb.EnterLoaderMode();
    const std::vector<std::vector<std::string>> expected = {
        {"-s", "SIM0001", "shell", "reboot", "bootloader"}};
    EXPECT_EQ(usb.launches, expected);

    folder.SetMode("normal");
    folder.Write("serial", "");  // the tablet shows no serial number
    usb.launches.clear();
    usb.EnterLoaderMode();
    EXPECT_TRUE(usb.launches.empty());
}

// In maskrom mode nothing is launched, adb is not listed and no loader command is sent.
TEST_F(SimulatedLoader, EnterLoaderModeAsksNothingOfATabletInMaskRom) {
    folder.SetMode("maskrom");
    usb.EnterLoaderMode();
    EXPECT_TRUE(usb.launches.empty());
    EXPECT_EQ(usb.adbListings, 0);
    EXPECT_EQ(folder.Read("loader.log"), "");
}

// A stop requested in advance ends the call before any launch.
TEST_F(SimulatedLoader, EnterLoaderModeHonoursAStopRequest) {
    folder.SetMode("normal");
    std::stop_source stop;
    stop.request_stop();
    usb.EnterLoaderMode(stop.get_token());
    EXPECT_TRUE(usb.launches.empty());
}

// One writer makes 200 writes of 32 sectors each, one after the other, while two threads make 500
// ready checks each. Any command that takes another thread's status counts as a failure, and the
// storage must hold exactly the 200 blocks of 3.
TEST_F(SimulatedLoader, ThreadsSharingTheDeviceGetTheirOwnAnswers) {
    const std::string path = Path();
    std::atomic<int> failures{0};
    std::vector<uint8_t> block(kBlockSize, 3);
    std::jthread writer([&] {
        // The LBA i*32 places each block right after the last one, so the file holds 200 *
        // kBlockSize bytes and no gaps.
        for (uint32_t i = 0; i < 200; ++i) {
            if (usb.WriteSectors(path, i * 32, kBlockSize, block.data(), kBlockSectors) !=
                LoaderReply::Passed) {
                ++failures;
            }
        }
    });
    // Shared by both checker threads. Every failed ready check adds to the same atomic counter as
    // the writer's failures.
    auto check = [&] {
        for (int i = 0; i < 500; ++i) {
            if (!usb.TestUnitReady(path)) ++failures;
        }
    };
    std::jthread checker1(check);
    std::jthread checker2(check);
    writer.join();
    checker1.join();
    checker2.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(folder.Read("storage.img"), std::string(200 * kBlockSize, '\3'));
}

}  // namespace
}  // namespace slabkit
