// The USB bus through libusb. A device path is "usb:" + bus number + "-" + the port
// chain ("usb:1-2.3"); it names the same device for as long as it stays on that port.
// Only the loader's interface is ever claimed (ChooseLoaderInterface): a tablet in
// Android offers adb's and MTP's, and a command block written there would reach adbd or
// the MTP responder.
#include <libusb.h>

#include <cstdio>
#include <mutex>
#include <optional>

#include "device/usb_bus.h"
#include "device/usb_descriptors.h"
#include "foundation/UGlobal.h"
#include "foundation/trace.h"

namespace slabkit {

namespace {

// Open() refuses any path that does not start with this.
constexpr const char* kPathPrefix = "usb:";

// Four upper-case hex digits of the low 16 bits: 0x1A becomes "001A"; eight bytes hold the four
// digits and the terminator.
std::string Hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFFu);
    return text;
}

// "1-2.3": bus number, then the port numbers from the root hub down.
std::string PortPath(libusb_device* device) {
    uint8_t ports[8];
    // Eight entries cover the deepest chain USB allows; libusb returns a negative error when the
    // array is too small, and a root hub has no ports (zero).
    const int count = libusb_get_port_numbers(device, ports, sizeof ports);
    std::string path = std::to_string(libusb_get_bus_number(device));
    for (int i = 0; i < count; ++i) {
        // Bus 1 with ports {2, 3} gives "1-2.3".
        path += (i == 0 ? "-" : ".") + std::to_string(ports[i]);
    }
    // Without a port chain the device address stands in, which is not stable across
    // re-enumeration.
    if (count <= 0) path += "-" + std::to_string(libusb_get_device_address(device));
    return path;
}

// A 32-bit identity from bus and ports: unchanged while the device stays plugged in
// where it is, even across a re-enumeration (the address changes, the port does not).
uint32_t NodeId(libusb_device* device) {
    uint8_t ports[8];
    const int count = libusb_get_port_numbers(device, ports, sizeof ports);
    uint32_t id = libusb_get_bus_number(device);
    // Bus 1, ports {2, 3}: (1*31+2)*31+3 = 1026; unsigned arithmetic wraps for long chains.
    for (int i = 0; i < count; ++i) id = id * 31 + ports[i];
    if (count <= 0) id = id * 31 + libusb_get_device_address(device);
    return id;
}

class LibusbConnection final : public UsbConnection {
  public:
    // Takes over a handle that is open and whose interface is already claimed; the destructor
    // gives both back.
    LibusbConnection(libusb_device_handle* handle, int interfaceNumber, uint8_t outEndpoint,
                     uint8_t inEndpoint)
        : handle_(handle), interface_(interfaceNumber), out_(outEndpoint), in_(inEndpoint) {}

    ~LibusbConnection() override {
        // Released while the handle is still open, since releasing needs it.
        libusb_release_interface(handle_, interface_);
        libusb_close(handle_);
    }

    UsbIoResult BulkOut(const uint8_t* data, std::size_t size, int timeoutMs) override {
        int sent = 0;
        // libusb's signature takes a non-const buffer; an OUT transfer only reads it.
        const int rc = libusb_bulk_transfer(handle_, out_, const_cast<uint8_t*>(data),
                                            static_cast<int>(size), &sent, timeoutMs);
        // The sent count is kept even on a time-out or error, so a caller can see how far a
        // transfer got.
        UsbIoResult result{Status(rc), static_cast<std::size_t>(sent), ErrorName(rc)};
        // libusb can report success for fewer bytes than asked; that counts as Error here, so Ok
        // always means the whole buffer went.
        if (result.status == UsbIoStatus::Ok && result.transferred != size) {
            result.status = UsbIoStatus::Error;
            result.error = "short bulk OUT transfer";
        }
        return result;
    }

    UsbIoResult BulkIn(uint8_t* data, std::size_t size, int timeoutMs) override {
        int received = 0;
        const int rc =
            libusb_bulk_transfer(handle_, in_, data, static_cast<int>(size), &received, timeoutMs);
        // A short read is still Ok; callers check transferred.
        return {Status(rc), static_cast<std::size_t>(received), ErrorName(rc)};
    }

    UsbIoResult ControlOut(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                           const uint8_t* data, std::size_t size, int timeoutMs) override {
        // The length goes out as the 16-bit wLength; rc is the byte count on success or a negative
        // libusb error.
        const int rc = libusb_control_transfer(handle_, requestType, request, value, index,
                                               const_cast<uint8_t*>(data),
                                               static_cast<uint16_t>(size), timeoutMs);
        if (rc < 0) return {Status(rc), 0, ErrorName(rc)};
        UsbIoResult result{UsbIoStatus::Ok, static_cast<std::size_t>(rc), nullptr};
        // A partial control transfer is reported as Error with the count that did go.
        if (result.transferred != size) {
            result.status = UsbIoStatus::Error;
            result.error = "short control transfer";
        }
        return result;
    }

  private:
    // Null on success, matching the Ok contract of UsbIoResult.
    static const char* ErrorName(int rc) {
        return rc == LIBUSB_SUCCESS ? nullptr : libusb_error_name(rc);
    }

    // Only time-out and device-gone get their own status; every other failure is traced, then
    // reported as Error.
    static UsbIoStatus Status(int rc) {
        switch (rc) {
            case LIBUSB_SUCCESS:
                return UsbIoStatus::Ok;
            case LIBUSB_ERROR_TIMEOUT:
                return UsbIoStatus::Timeout;
            case LIBUSB_ERROR_NO_DEVICE:
                return UsbIoStatus::NoDevice;
            default:
                Trace(std::string("usb: transfer failed: ") + libusb_error_name(rc));
                return UsbIoStatus::Error;
        }
    }

    // Owned: closed in the destructor.
    libusb_device_handle* handle_;
    // The claimed interface number, released in the destructor.
    int interface_;
    uint8_t out_;
    uint8_t in_;
};

// The interfaces of the active configuration (first alternate settings), as the
// interface choice reads them.
std::vector<UsbInterfaceDescriptor> ActiveInterfaces(libusb_device* device) {
    // Empty when the active configuration cannot be read, for example on an unconfigured device.
    std::vector<UsbInterfaceDescriptor> interfaces;
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(device, &config) != LIBUSB_SUCCESS) return interfaces;
    for (int i = 0; i < config->bNumInterfaces; ++i) {
        const libusb_interface& alternatives = config->interface[i];
        // An interface without alternate settings is skipped.
        if (alternatives.num_altsetting < 1) continue;
        const libusb_interface_descriptor& desc = alternatives.altsetting[0];
        UsbInterfaceDescriptor entry;
        entry.number = desc.bInterfaceNumber;
        entry.interfaceClass = desc.bInterfaceClass;
        entry.subClass = desc.bInterfaceSubClass;
        entry.protocol = desc.bInterfaceProtocol;
        for (int e = 0; e < desc.bNumEndpoints; ++e)
            entry.endpoints.push_back(
                {desc.endpoint[e].bEndpointAddress, desc.endpoint[e].bmAttributes});
        interfaces.push_back(std::move(entry));
    }
    libusb_free_config_descriptor(config);
    return interfaces;
}

std::string StringDescriptor(libusb_device_handle* handle, uint8_t index) {
    // Zero-filled, and at most 199 bytes are requested, so the last byte always stays a
    // terminator.
    unsigned char text[200] = {};
    // Index 0 means the device has no such string; a failed read also gives the empty string.
    if (index == 0 ||
        libusb_get_string_descriptor_ascii(handle, index, text, sizeof text - 1) <= 0) {
        return std::string();
    }
    return reinterpret_cast<char*>(text);
}

class LibusbBus final : public UsbBus {
  public:
    ~LibusbBus() override {
        // Kept connections hold handles of this context, so they are closed before libusb_exit.
        DropKeptConnections();
        if (context_ != nullptr) libusb_exit(context_);
    }

    std::vector<UsbBusDevice> Enumerate() override {
        std::vector<UsbBusDevice> devices;
        libusb_context* context = Context();
        if (context == nullptr) return devices;
        libusb_device** list = nullptr;
        const ssize_t count = libusb_get_device_list(context, &list);
        if (count < 0) {
            Trace("usb: cannot list devices");
            return devices;
        }
        for (ssize_t i = 0; i < count; ++i) {
            libusb_device_descriptor desc;
            // A device whose descriptor cannot be read is left out of the list.
            if (libusb_get_device_descriptor(list[i], &desc) != LIBUSB_SUCCESS) continue;
            devices.push_back(Describe(list[i], desc));
        }
        // Passing 1 drops the list's device references; nothing from the list is used after this.
        libusb_free_device_list(list, 1);
        return devices;
    }

    // Device descriptors only: libusb reads them from the system without opening the
    // device, so polling this list disturbs no device and costs next to nothing.
    std::vector<std::string> ListIds() override {
        std::vector<std::string> ids;
        libusb_context* context = Context();
        if (context == nullptr) return ids;
        libusb_device** list = nullptr;
        const ssize_t count = libusb_get_device_list(context, &list);
        if (count < 0) return ids;
        for (ssize_t i = 0; i < count; ++i) {
            libusb_device_descriptor desc;
            if (libusb_get_device_descriptor(list[i], &desc) != LIBUSB_SUCCESS) continue;
            char id[10];
            // Lower case hex: vendor 0x1A2B, product 0x0003 gives "1a2b:0003" (nine characters
            // plus the terminator).
            std::snprintf(id, sizeof id, "%04x:%04x", desc.idVendor, desc.idProduct);
            ids.push_back(id);
        }
        libusb_free_device_list(list, 1);
        return ids;
    }

    std::unique_ptr<UsbConnection> Open(const std::string& path) override {
        libusb_context* context = Context();
        // rfind at position 0 is a starts-with test; "usb:1-2.3" leaves "1-2.3" to match against
        // PortPath.
        if (context == nullptr || path.rfind(kPathPrefix, 0) != 0) return nullptr;
        const std::string portPath = path.substr(std::string(kPathPrefix).size());
        libusb_device** list = nullptr;
        const ssize_t count = libusb_get_device_list(context, &list);
        if (count < 0) return nullptr;
        std::unique_ptr<UsbConnection> connection;
        // Scanning stops once a connection exists; a matching device that cannot be opened yields
        // null.
        for (ssize_t i = 0; i < count && !connection; ++i) {
            if (PortPath(list[i]) == portPath) connection = OpenDevice(list[i], path);
        }
        // Freeing the list is fine after opening: an open handle holds its own reference to the
        // device.
        libusb_free_device_list(list, 1);
        return connection;
    }

  private:
    // libusb is started on first use; a machine without USB access gets no context
    // and therefore empty lists.
    libusb_context* Context() {
        // Concurrent first callers wait for one libusb_init; a failure is never retried, so every
        // later call returns null.
        std::call_once(once_, [this] {
            const int rc = libusb_init(&context_);
            if (rc != LIBUSB_SUCCESS) {
                Trace(std::string("usb: libusb unavailable: ") + libusb_error_name(rc));
                context_ = nullptr;
            }
        });
        return context_;
    }

    static UsbBusDevice Describe(libusb_device* device, const libusb_device_descriptor& desc) {
        UsbBusDevice entry;
        const std::string ids = "USB\\VID_" + Hex4(desc.idVendor) + "&PID_" + Hex4(desc.idProduct);
        // A device at bus 1, ports 2.3 with ids 1A2B/0003 gets instanceId
        // "USB\VID_1A2B&PID_0003\1-2.3".
        entry.nodeId = NodeId(device);
        entry.hardwareId = ids + "&REV_" + Hex4(desc.bcdDevice);
        entry.instanceId = ids + "\\" + PortPath(device);
        entry.enumerator = "USB";
        entry.deviceClass = desc.bDeviceClass;
        entry.path = kPathPrefix + PortPath(device);
        entry.bcdUSB = desc.bcdUSB;
        entry.maskRom = IsMaskRomDescriptor(desc.idVendor, desc.idProduct, desc.bcdUSB);
        // Only tablet-vendor devices are opened: whether this user may open them tells
        // whether the access rule (our "driver") is installed, and their serial number
        // tells which of adb's devices is the tablet. Other devices are left alone.
        if (IsTabletVendorId(Hex4(desc.idVendor))) {
            libusb_device_handle* handle = nullptr;
            // Only access denial marks needsDriver; other open failures (busy, gone) leave
            // needsDriver false and the strings empty.
            const int rc = libusb_open(device, &handle);
            if (rc == LIBUSB_ERROR_ACCESS) {
                entry.needsDriver = true;
            } else if (rc == LIBUSB_SUCCESS) {
                // The strings are read on a short-lived handle with no interface claimed.
                entry.description = StringDescriptor(handle, desc.iProduct);
                entry.serial = StringDescriptor(handle, desc.iSerialNumber);
                libusb_close(handle);
            }
        }
        return entry;
    }

    static std::unique_ptr<UsbConnection> OpenDevice(libusb_device* device,
                                                     const std::string& path) {
        // The interface is chosen from descriptors before opening, so a device without a loader
        // interface is never opened.
        const std::optional<LoaderInterface> iface =
            ChooseLoaderInterface(ActiveInterfaces(device));
        if (!iface) {
            Trace("usb: " + path + " has no loader interface");
            return nullptr;
        }
        libusb_device_handle* handle = nullptr;
        int rc = libusb_open(device, &handle);
        if (rc != LIBUSB_SUCCESS) {
            Trace("usb: cannot open " + path + ": " + libusb_error_name(rc));
            return nullptr;
        }
        // Claiming fails when another program or a kernel driver holds the interface.
        rc = libusb_claim_interface(handle, iface->number);
        if (rc != LIBUSB_SUCCESS) {
            Trace("usb: cannot claim " + path + ": " + libusb_error_name(rc));
            // The handle is closed here because no connection took it over.
            libusb_close(handle);
            return nullptr;
        }
        // From here the connection owns the handle and the claim.
        return std::make_unique<LibusbConnection>(handle, iface->number, iface->bulkOut,
                                                  iface->bulkIn);
    }

    std::once_flag once_;
    // Null until Context() succeeds, and null for good if libusb_init failed.
    libusb_context* context_ = nullptr;
};

}  // namespace

// Each call makes a separate bus whose libusb context is started lazily on first use.
std::unique_ptr<UsbBus> MakeLibusbBus() { return std::make_unique<LibusbBus>(); }

}  // namespace slabkit
