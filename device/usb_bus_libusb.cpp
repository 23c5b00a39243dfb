// The USB bus through libusb. A device path is "usb:" + bus number + "-" + the port
// chain ("usb:1-2.3"); it names the same device for as long as it stays on that port.
#include <libusb.h>

#include <cstdio>
#include <mutex>

#include "device/usb_bus.h"
#include "foundation/UGlobal.h"
#include "foundation/trace.h"

namespace slabkit {

namespace {

constexpr const char* kPathPrefix = "usb:";
// Interfaces of Android's debug bridge (vendor class, subclass 0x42, protocol 1)
// never carry the loader protocol; writing a CBW there would confuse adbd.
constexpr uint8_t kAdbSubClass = 0x42;
constexpr uint8_t kAdbProtocol = 0x01;

std::string Hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFFu);
    return text;
}

// "1-2.3": bus number, then the port numbers from the root hub down.
std::string PortPath(libusb_device* device) {
    uint8_t ports[8];
    const int count = libusb_get_port_numbers(device, ports, sizeof ports);
    std::string path = std::to_string(libusb_get_bus_number(device));
    for (int i = 0; i < count; ++i) {
        path += (i == 0 ? "-" : ".") + std::to_string(ports[i]);
    }
    if (count <= 0) path += "-" + std::to_string(libusb_get_device_address(device));
    return path;
}

// A 32-bit identity from bus and ports: unchanged while the device stays plugged in
// where it is, even across a re-enumeration (the address changes, the port does not).
uint32_t NodeId(libusb_device* device) {
    uint8_t ports[8];
    const int count = libusb_get_port_numbers(device, ports, sizeof ports);
    uint32_t id = libusb_get_bus_number(device);
    for (int i = 0; i < count; ++i) id = id * 31 + ports[i];
    if (count <= 0) id = id * 31 + libusb_get_device_address(device);
    return id;
}

class LibusbConnection final : public UsbConnection {
  public:
    LibusbConnection(libusb_device_handle* handle, int interfaceNumber, uint8_t outEndpoint,
                     uint8_t inEndpoint)
        : handle_(handle), interface_(interfaceNumber), out_(outEndpoint), in_(inEndpoint) {}

    ~LibusbConnection() override {
        libusb_release_interface(handle_, interface_);
        libusb_close(handle_);
    }

    UsbIoResult BulkOut(const uint8_t* data, std::size_t size, int timeoutMs) override {
        int sent = 0;
        const int rc = libusb_bulk_transfer(handle_, out_, const_cast<uint8_t*>(data),
                                            static_cast<int>(size), &sent, timeoutMs);
        UsbIoResult result{Status(rc), static_cast<std::size_t>(sent), ErrorName(rc)};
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
        return {Status(rc), static_cast<std::size_t>(received), ErrorName(rc)};
    }

  private:
    static const char* ErrorName(int rc) {
        return rc == LIBUSB_SUCCESS ? nullptr : libusb_error_name(rc);
    }

    static UsbIoStatus Status(int rc) {
        switch (rc) {
            case LIBUSB_SUCCESS:
                return UsbIoStatus::Ok;
            case LIBUSB_ERROR_TIMEOUT:
                return UsbIoStatus::Timeout;
            case LIBUSB_ERROR_NO_DEVICE:
                return UsbIoStatus::NoDevice;
            default:
                Trace(std::string("usb: bulk transfer failed: ") + libusb_error_name(rc));
                return UsbIoStatus::Error;
        }
    }

    libusb_device_handle* handle_;
    int interface_;
    uint8_t out_;
    uint8_t in_;
};

struct VendorInterface {
    int number = -1;
    uint8_t out = 0;
    uint8_t in = 0;
};

// The first vendor-specific interface (not adb's) with a bulk OUT and a bulk IN endpoint.
VendorInterface FindVendorBulkInterface(libusb_device* device) {
    VendorInterface found;
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(device, &config) != LIBUSB_SUCCESS) return found;
    for (int i = 0; i < config->bNumInterfaces && found.number < 0; ++i) {
        const libusb_interface& alternatives = config->interface[i];
        if (alternatives.num_altsetting < 1) continue;
        const libusb_interface_descriptor& desc = alternatives.altsetting[0];
        if (desc.bInterfaceClass != LIBUSB_CLASS_VENDOR_SPEC) continue;
        if (desc.bInterfaceSubClass == kAdbSubClass && desc.bInterfaceProtocol == kAdbProtocol) {
            continue;
        }
        VendorInterface candidate;
        for (int e = 0; e < desc.bNumEndpoints; ++e) {
            const libusb_endpoint_descriptor& endpoint = desc.endpoint[e];
            if ((endpoint.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK) {
                continue;
            }
            const bool in =
                (endpoint.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN;
            if (in && candidate.in == 0) candidate.in = endpoint.bEndpointAddress;
            if (!in && candidate.out == 0) candidate.out = endpoint.bEndpointAddress;
        }
        if (candidate.in != 0 && candidate.out != 0) {
            candidate.number = desc.bInterfaceNumber;
            found = candidate;
        }
    }
    libusb_free_config_descriptor(config);
    return found;
}

class LibusbBus final : public UsbBus {
  public:
    ~LibusbBus() override {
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
            if (libusb_get_device_descriptor(list[i], &desc) != LIBUSB_SUCCESS) continue;
            devices.push_back(Describe(list[i], desc));
        }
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
            std::snprintf(id, sizeof id, "%04x:%04x", desc.idVendor, desc.idProduct);
            ids.push_back(id);
        }
        libusb_free_device_list(list, 1);
        return ids;
    }

    std::unique_ptr<UsbConnection> Open(const std::string& path) override {
        libusb_context* context = Context();
        if (context == nullptr || path.rfind(kPathPrefix, 0) != 0) return nullptr;
        const std::string portPath = path.substr(std::string(kPathPrefix).size());
        libusb_device** list = nullptr;
        const ssize_t count = libusb_get_device_list(context, &list);
        if (count < 0) return nullptr;
        std::unique_ptr<UsbConnection> connection;
        for (ssize_t i = 0; i < count && !connection; ++i) {
            if (PortPath(list[i]) == portPath) connection = OpenDevice(list[i], path);
        }
        libusb_free_device_list(list, 1);
        return connection;
    }

  private:
    // libusb is started on first use; a machine without USB access gets no context
    // and therefore empty lists.
    libusb_context* Context() {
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
        entry.nodeId = NodeId(device);
        entry.hardwareId = ids + "&REV_" + Hex4(desc.bcdDevice);
        entry.instanceId = ids + "\\" + PortPath(device);
        entry.enumerator = "USB";
        entry.deviceClass = desc.bDeviceClass;
        entry.path = kPathPrefix + PortPath(device);
        // Only tablet-vendor devices are opened: whether this user may open them tells
        // whether the access rule (our "driver") is installed. Other devices are left alone.
        if (IsTabletVendorId(Hex4(desc.idVendor))) {
            libusb_device_handle* handle = nullptr;
            const int rc = libusb_open(device, &handle);
            if (rc == LIBUSB_ERROR_ACCESS) {
                entry.needsDriver = true;
            } else if (rc == LIBUSB_SUCCESS) {
                unsigned char product[200] = {};
                if (desc.iProduct != 0 &&
                    libusb_get_string_descriptor_ascii(handle, desc.iProduct, product,
                                                       sizeof product - 1) > 0) {
                    entry.description = reinterpret_cast<char*>(product);
                }
                libusb_close(handle);
            }
        }
        return entry;
    }

    static std::unique_ptr<UsbConnection> OpenDevice(libusb_device* device,
                                                     const std::string& path) {
        const VendorInterface iface = FindVendorBulkInterface(device);
        if (iface.number < 0) {
            Trace("usb: " + path + " has no vendor bulk interface");
            return nullptr;
        }
        libusb_device_handle* handle = nullptr;
        int rc = libusb_open(device, &handle);
        if (rc != LIBUSB_SUCCESS) {
            Trace("usb: cannot open " + path + ": " + libusb_error_name(rc));
            return nullptr;
        }
        rc = libusb_claim_interface(handle, iface.number);
        if (rc != LIBUSB_SUCCESS) {
            Trace("usb: cannot claim " + path + ": " + libusb_error_name(rc));
            libusb_close(handle);
            return nullptr;
        }
        return std::make_unique<LibusbConnection>(handle, iface.number, iface.out, iface.in);
    }

    std::once_flag once_;
    libusb_context* context_ = nullptr;
};

}  // namespace

std::unique_ptr<UsbBus> MakeLibusbBus() { return std::make_unique<LibusbBus>(); }

}  // namespace slabkit
