// A USB bus with one device whose answers a test scripts: every bulk OUT transfer is
// recorded, every bulk IN read takes the next scripted reply (or times out).
#pragma once

#include <deque>
#include <mutex>
#include <vector>

#include "device/usb_bus.h"
#include "foundation/byte_order.h"

namespace slabkit::testing {

class ScriptedBus final : public UsbBus {
  public:
    static constexpr const char* kPath = "scripted:1";

    struct Reply {
        UsbIoStatus status = UsbIoStatus::Ok;
        std::vector<uint8_t> bytes;
    };

    // The CSW a loader would send for `tag`.
    static std::vector<uint8_t> Status(uint32_t tag, uint8_t status = 0, uint8_t byte10 = 0,
                                       uint8_t byte11 = 0) {
        return {0x55,
                0x53,
                0x42,
                0x53,
                uint8_t(tag),
                uint8_t(tag >> 8),
                uint8_t(tag >> 16),
                uint8_t(tag >> 24),
                0,
                0,
                byte10,
                byte11,
                status};
    }

    std::vector<UsbBusDevice> Enumerate() override {
        UsbBusDevice device;
        device.hardwareId = "USB\\VID_2207&PID_290A&REV_0100";
        device.path = kPath;
        return {device};
    }

    std::unique_ptr<UsbConnection> Open(const std::string& path) override {
        std::lock_guard lock(mutex);
        ++opens;
        if (path != kPath || !present) return nullptr;
        return std::make_unique<Connection>(*this);
    }

    // The tag of the n-th CBW sent.
    uint32_t TagOf(size_t n) {
        std::lock_guard lock(mutex);
        const std::vector<uint8_t>& cbw = sent.at(n);
        return ReadLe32(&cbw[4]);
    }

    std::mutex mutex;
    bool present = true;
    int opens = 0;
    std::vector<std::vector<uint8_t>> sent;
    std::deque<Reply> replies;
    // Called after each OUT transfer, to script replies that need the tag just sent.
    std::function<void(ScriptedBus&, const std::vector<uint8_t>&)> onSent;
    UsbIoStatus outStatus = UsbIoStatus::Ok;
    int outFailuresLeft = 0;
    bool failAlways = false;  // every send fails with outStatus  // the next sends that fail with
                              // outStatus, then all pass

  private:
    class Connection final : public UsbConnection {
      public:
        explicit Connection(ScriptedBus& bus) : bus_(bus) {}
        UsbIoResult BulkOut(const uint8_t* data, size_t size, int) override {
            std::vector<uint8_t> bytes(data, data + size);
            std::function<void(ScriptedBus&, const std::vector<uint8_t>&)> hook;
            {
                std::lock_guard lock(bus_.mutex);
                bus_.sent.push_back(bytes);
                hook = bus_.onSent;
                if (bus_.outFailuresLeft > 0) {
                    --bus_.outFailuresLeft;
                    return {bus_.outStatus, 0};
                }
                if (bus_.outStatus != UsbIoStatus::Ok && bus_.outFailuresLeft == 0 &&
                    bus_.failAlways) {
                    return {bus_.outStatus, 0};
                }
            }
            if (hook) hook(bus_, bytes);
            return {UsbIoStatus::Ok, size};
        }
        UsbIoResult BulkIn(uint8_t* data, size_t size, int) override {
            std::lock_guard lock(bus_.mutex);
            if (bus_.replies.empty()) return {UsbIoStatus::Timeout, 0};
            Reply reply = bus_.replies.front();
            bus_.replies.pop_front();
            const size_t count = std::min(size, reply.bytes.size());
            std::copy(reply.bytes.begin(), reply.bytes.begin() + long(count), data);
            return {reply.status, count};
        }

      private:
        ScriptedBus& bus_;
    };
};

}  // namespace slabkit::testing
