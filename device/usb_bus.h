// The USB bus as the program sees it: a list of present devices and, for a device
// path, a connection to the device's loader interface (bulk OUT write, bulk IN read,
// each with a time-out). Two implementations sit behind this header: libusb
// (usb_bus_libusb.cpp) and the simulated tablet of a simulator state folder
// (usb_bus_sim.cpp). CurrentUsbBus() picks one at run time.
//
// Thread rules: a bus may be enumerated and opened from any thread at once. A
// UsbConnection is used by one thread at a time; close it by destroying it. Commands
// to one device are kept apart with Lease(): one lease per device path at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace slabkit {

// One present USB device.
struct UsbBusDevice {
    uint32_t nodeId = 0;       // stable while the device stays on its port
    std::string hardwareId;    // "USB\VID_xxxx&PID_xxxx&REV_xxxx" (hexadecimal)
    std::string instanceId;    // hardware id without the revision + "\" + port path
    std::string enumerator;    // "USB"
    std::string description;   // product text when the device could be read, else empty
    uint32_t deviceClass = 0;  // bDeviceClass of the device descriptor
    std::string path;          // names the device for Open(); empty when it has none
    bool needsDriver = false;  // present, but this user may not open it
    uint16_t bcdUSB = 0;       // bcdUSB of the device descriptor
    // A Rockchip boot ROM waiting for a loader (IsMaskRomDescriptor): on the bus with a
    // loader's ids, but no loader answers it.
    bool maskRom = false;
    // The serial number string (iSerialNumber) when the device has one and could be
    // read, else empty. For a tablet in Android it is the serial adb lists it under.
    std::string serial;
};

enum class UsbIoStatus { Ok, Timeout, NoDevice, Error };

struct UsbIoResult {
    UsbIoStatus status = UsbIoStatus::Error;
    std::size_t transferred = 0;
    // What the bus said went wrong (libusb's error name), for logs; null when Ok.
    const char* error = nullptr;
};

// An open, claimed loader interface with one bulk OUT and one bulk IN endpoint. A boot
// ROM (mask ROM) offers the same interface; it answers no bulk command but takes its
// loader as control requests on endpoint 0 (device/boot_rom_protocol.h).
class UsbConnection {
  public:
    virtual ~UsbConnection() = default;
    // Sends `size` bytes on the bulk OUT endpoint; Ok only when all were sent.
    virtual UsbIoResult BulkOut(const uint8_t* data, std::size_t size, int timeoutMs) = 0;
    // Reads one transfer of at most `size` bytes from the bulk IN endpoint; Timeout
    // when nothing came within `timeoutMs`.
    virtual UsbIoResult BulkIn(uint8_t* data, std::size_t size, int timeoutMs) = 0;
    // Sends a control request with `size` bytes of data (at most 4096) from the host to
    // the device on endpoint 0. Ok only when all were sent; Error when the device stalls
    // the request (or the connection cannot send control requests), NoDevice when it
    // went away.
    virtual UsbIoResult ControlOut(uint8_t requestType, uint8_t request, uint16_t value,
                                   uint16_t index, const uint8_t* data, std::size_t size,
                                   int timeoutMs);
};

class UsbBus {
    struct Slot {
        std::mutex mutex;
        std::unique_ptr<UsbConnection> kept;
        std::deque<std::vector<uint8_t>> stray;
    };

  public:
    // Exclusive use of one device for one command and its status. The device's
    // connection is opened on first use and kept open for the next lease, so a job's
    // commands do not reopen the device; Drop() closes it (device gone, reset, failed
    // transfer). The bus must outlive its leases.
    //
    // A command that waits long for its answer lets its lease go between tries, so
    // another thread's command may read that answer first: it keeps what is not its own
    // with KeepStray, and the waiting command finds it with TakeStray. Statuses of
    // commands nobody waits for any more are dropped, oldest first, beyond kMaxStray.
    class Lease {
      public:
        static constexpr std::size_t kMaxStray = 8;

        // `path` must outlive the lease.
        Lease(UsbBus& bus, const std::string& path);
        Lease(Lease&&) = delete;
        // The open connection; null when the device cannot be opened now.
        UsbConnection* Connection();
        // Closes the connection and forgets the strays read from it.
        void Drop();
        void KeepStray(const uint8_t* data, std::size_t size);
        // Moves the first kept transfer that `matches` into `out`; false when none does.
        bool TakeStray(const std::function<bool(const std::vector<uint8_t>&)>& matches,
                       std::vector<uint8_t>& out);

      private:
        UsbBus& bus_;
        const std::string& path_;  // the caller's, which outlives the lease
        std::unique_lock<std::mutex> lock_;
        Slot& slot_;
    };

    virtual ~UsbBus() = default;
    // The devices present now, in bus order. Empty when the bus cannot be read.
    virtual std::vector<UsbBusDevice> Enumerate() = 0;
    // A new connection to the device's loader interface (ChooseLoaderInterface in
    // device/usb_descriptors.h), a loader's or a boot ROM's; null when the path names no
    // present device, the device
    // has no such interface (a tablet in Android, a phone), or it cannot be opened and
    // claimed (no access, in use). Commands go through Lease(), which keeps one
    // connection per device.
    virtual std::unique_ptr<UsbConnection> Open(const std::string& path) = 0;
    // "vvvv:pppp" (lower case) of every present device, in bus order, read without
    // opening any device: the cheap list a poll for plugged and unplugged devices
    // compares. By default taken from Enumerate().
    virtual std::vector<std::string> ListIds();

  protected:
    // Closes the connections kept for leases; implementations call it first thing in
    // their destructor, while what the connections use still exists.
    void DropKeptConnections();

  private:
    Slot& SlotOf(const std::string& path);

    std::mutex slotsMutex_;
    std::map<std::string, Slot> slots_;
};

// The bus of this process: the simulated bus of $SLABKIT_SIMULATOR when that names a
// folder (looked up at every call, one bus per folder kept for the process's life),
// otherwise libusb. The reference stays valid until the process ends.
UsbBus& CurrentUsbBus();

std::unique_ptr<UsbBus> MakeLibusbBus();
std::unique_ptr<UsbBus> MakeSimulatedUsbBus(const std::string& stateFolder);

}  // namespace slabkit
