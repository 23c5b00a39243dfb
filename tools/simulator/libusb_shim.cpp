// A stand-in for libusb-1.0 that shows the simulated tablet of a simulator state folder to
// programs linked against libusb: public loader tools (rkflashtool, rkdeveloptool) and our
// own libusb backend. The build writes it as
// build/bin/simulator/libusb-shim/libusb-1.0.so.0, with libusb's SONAME; a program started
// with LD_LIBRARY_PATH naming that folder loads it in place of libusb. Only the libusb_*
// functions are exported (libusb_shim.map), with libusb's own types (<libusb.h>).
//
// The state folder is $SLABKIT_USB_SHIM_STATE, or $SLABKIT_SIMULATOR when that is unset;
// with neither the bus is empty. Our program takes its in-process simulated bus whenever
// SLABKIT_SIMULATOR is set, so its libusb backend is run against the shim with the folder
// in SLABKIT_USB_SHIM_STATE alone.
//
// The bus lists what the simulated bus lists (docs/simulator.md): the `usb` file's other
// devices in file order, then the tablet with its ids for the current mode (nothing when
// absent). Each sits on bus 1 at port = its position (1 = first), address = port + 1, so
// the tablet alone is "1-1". Descriptors:
//   tablet in loader mode   the loader's ids, bcdUSB 0x0201 (the low bit tells loader
//                           from mask ROM), one vendor interface (ff/06/05), bulk IN
//                           0x81, bulk OUT 0x02
//   tablet in mask ROM      the loader's ids, bcdUSB 0x0200, the same interface
//   tablet in other modes   bcdUSB 0x0200, adb's interface (ff/42/01), bulk 0x81 and 0x01
//   other devices           bcdUSB 0x0200, one HID interface, interrupt IN 0x81
// bcdDevice is the `rev` setting or the device's REV_; the tablet names itself through
// string descriptors 1 (maker) and 2 (product: "Simulated tablet loader" / "Simulated
// tablet boot ROM" / "Simulated tablet"), as the simulated bus describes it. A device
// marked noaccess (and the tablet
// in mode noaccess) cannot be opened: LIBUSB_ERROR_ACCESS. A device listed before a mode
// change is gone for libusb_open: LIBUSB_ERROR_NO_DEVICE.
//
// Bulk transfers reach the simulated loader of the tablet in loader mode, as the
// simulated bus's connections do: OUT on endpoint 2 goes to SimLoader::Receive, IN on
// endpoint 0x81 takes the next queued answer (a status or the data of a read, whole; an
// answer larger than the buffer fills it and fails with LIBUSB_ERROR_OVERFLOW, as the
// babble of a real device does). A missing answer is LIBUSB_ERROR_TIMEOUT at once. The
// `usb` settings are read again at each test unit ready; every transfer notices a change
// of `mode` (one stat), and a tablet that left loader mode is LIBUSB_ERROR_NO_DEVICE from
// then on; `latency_us` is spent per 16 KiB of data. The boot ROM (mask ROM) takes bulk
// OUT transfers and never answers (LIBUSB_ERROR_TIMEOUT on bulk IN). Bulk transfers to
// any other device fail with LIBUSB_ERROR_IO: nothing else behind the shim speaks.
//
// Control transfers on any open device are logged, one line each, in the state folder's
// control.log (LogControlTransfer, device/sim_boot_rom.h):
//   BMREQUESTTYPE BREQUEST WVALUE WINDEX WLENGTH crc32=CRC      (host to device)
//   BMREQUESTTYPE BREQUEST WVALUE WINDEX WLENGTH in            (device to host)
// in hexadecimal with 0x (wLength in decimal); CRC is the CRC-32 of the data sent (the
// zlib one). Those to the tablet in mask ROM go to the simulated boot ROM (SimBootRom),
// which takes the loader's two entries and stalls anything else (LIBUSB_ERROR_PIPE); a
// tablet that left mask ROM is LIBUSB_ERROR_NO_DEVICE. The tablet's loader stalls
// requests with data. All others are answered with success (an IN request with no data).
//
// The simulated loader's and boot ROM's state (a queued answer, a format under way, an
// entry half sent) lives as long as the process, one per state folder, like the
// in-process simulated bus's. Kernel drivers are
// never attached, there are no hot-plug events (LIBUSB_CAP_HAS_HOTPLUG is 0), and the
// asynchronous transfer API is missing.
//
// Thread rules: as libusb's for the functions provided; a device handle is used by one
// thread at a time.
#include <libusb.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/sim_boot_rom.h"
#include "device/sim_loader.h"
#include "device/sim_state.h"

namespace {

using namespace slabkit::sim;

constexpr uint8_t kBusNumber = 1;
constexpr uint8_t kLoaderOut = 0x02;
constexpr uint8_t kLoaderIn = 0x81;
constexpr size_t kCbwSize = 31;
constexpr size_t kCswSize = 13;
constexpr size_t kDataUnit = 0x4000;
constexpr uint8_t kMakerString = 1;
constexpr uint8_t kProductString = 2;

std::string StateFolder() {
    for (const char* name : {"SLABKIT_USB_SHIM_STATE", "SLABKIT_SIMULATOR"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return {};
}

// One simulated loader per state folder for the life of the process.
SimLoader& LoaderOf(const std::string& folder) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<SimLoader>> loaders;
    std::lock_guard lock(mutex);
    std::unique_ptr<SimLoader>& loader = loaders[folder];
    if (!loader) loader = std::make_unique<SimLoader>(folder);
    return *loader;
}

// One simulated boot ROM per state folder for the life of the process.
SimBootRom& BootRomOf(const std::string& folder) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<SimBootRom>> roms;
    std::lock_guard lock(mutex);
    std::unique_ptr<SimBootRom>& rom = roms[folder];
    if (!rom) rom = std::make_unique<SimBootRom>(folder);
    return *rom;
}

// The hexadecimal number after `key` ("VID_") in a hardware id, any letter case.
uint16_t HexField(const std::string& hardwareId, const char* key) {
    std::string upper = hardwareId;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const size_t at = upper.find(key);
    if (at == std::string::npos) return 0;
    return static_cast<uint16_t>(std::strtoul(upper.c_str() + at + std::strlen(key), nullptr, 16));
}

enum class Kind { Other, Tablet };

libusb_device_descriptor Descriptor(const std::string& hardwareId, uint16_t bcdUsb, bool tablet) {
    libusb_device_descriptor d{};
    d.bLength = LIBUSB_DT_DEVICE_SIZE;
    d.bDescriptorType = LIBUSB_DT_DEVICE;
    d.bcdUSB = bcdUsb;
    d.bMaxPacketSize0 = 64;
    d.idVendor = HexField(hardwareId, "VID_");
    d.idProduct = HexField(hardwareId, "PID_");
    d.bcdDevice = HexField(hardwareId, "REV_");
    d.iManufacturer = tablet ? kMakerString : 0;
    d.iProduct = tablet ? kProductString : 0;
    d.bNumConfigurations = 1;
    return d;
}

// A configuration descriptor and everything it points to, in one allocation.
struct ConfigBlock {
    libusb_config_descriptor config;
    libusb_interface interface;
    libusb_interface_descriptor alternate;
    libusb_endpoint_descriptor endpoints[2];
};

libusb_endpoint_descriptor Endpoint(uint8_t address, uint8_t type, uint16_t packet) {
    libusb_endpoint_descriptor e{};
    e.bLength = LIBUSB_DT_ENDPOINT_SIZE;
    e.bDescriptorType = LIBUSB_DT_ENDPOINT;
    e.bEndpointAddress = address;
    e.bmAttributes = type;
    e.wMaxPacketSize = packet;
    e.bInterval = type == LIBUSB_TRANSFER_TYPE_INTERRUPT ? 10 : 0;
    return e;
}

}  // namespace

struct libusb_context {
    int logLevel = 0;
};

struct libusb_device {
    std::atomic<int> references{1};
    std::string folder;
    uint8_t port = 0;
    Kind kind = Kind::Other;
    TabletMode mode = TabletMode::Absent;  // the tablet's when listed
    bool noAccess = false;
    libusb_device_descriptor descriptor{};
};

struct libusb_device_handle {
    libusb_device* device = nullptr;
    uint32_t claimed = 0;  // one bit per interface
    // The tablet in loader mode: what a connection of the simulated bus keeps.
    SimLoader* loader = nullptr;
    // The tablet in mask ROM: its boot ROM.
    SimBootRom* bootRom = nullptr;
    UsbSettings settings;
    uint64_t generation = 0;
    struct stat modeFile {};
};

namespace {

libusb_context defaultContext;

// The mode file changed since the handle last looked (written in place or replaced).
bool ModeFileChanged(libusb_device_handle* handle) {
    struct stat now {};
    if (::stat((handle->device->folder + "/mode").c_str(), &now) != 0) now = {};
    const struct stat& was = handle->modeFile;
    const bool changed = now.st_ino != was.st_ino || now.st_size != was.st_size ||
                         now.st_mtim.tv_sec != was.st_mtim.tv_sec ||
                         now.st_mtim.tv_nsec != was.st_mtim.tv_nsec;
    handle->modeFile = now;
    return changed;
}

void NoticeUnplug(libusb_device_handle* handle) {
    if (ModeFileChanged(handle) && !handle->loader->Leaving() &&
        ReadMode(handle->device->folder) != TabletMode::Loader) {
        handle->loader->PowerOff();
    }
}

// The time `bytes` of data spend on the wire.
void Wire(const libusb_device_handle* handle, size_t bytes) {
    if (handle->settings.latencyUs == 0) return;
    const size_t units = (bytes + kDataUnit - 1) / kDataUnit;
    std::this_thread::sleep_for(
        std::chrono::microseconds(uint64_t(handle->settings.latencyUs) * units));
}

int LoaderBulkOut(libusb_device_handle* handle, const uint8_t* data, int length, int* sent) {
    const size_t size = static_cast<size_t>(length);
    const bool command =
        size == kCbwSize && data[0] == 'U' && data[1] == 'S' && data[2] == 'B' && data[3] == 'C';
    const std::string& folder = handle->device->folder;
    if (command && data[15] == 0x00) {
        if (ReadMode(folder) != TabletMode::Loader) handle->loader->PowerOff();
        handle->settings = ReadUsbSettings(folder);
    } else {
        NoticeUnplug(handle);
    }
    if (handle->loader->Generation() != handle->generation) return LIBUSB_ERROR_NO_DEVICE;
    if (!command) Wire(handle, size);
    handle->loader->Receive(data, size, handle->settings);
    if (sent != nullptr) *sent = length;
    return LIBUSB_SUCCESS;
}

int LoaderBulkIn(libusb_device_handle* handle, uint8_t* data, int length, int* received) {
    NoticeUnplug(handle);
    if (handle->loader->Generation() != handle->generation) return LIBUSB_ERROR_NO_DEVICE;
    std::vector<uint8_t> answer;
    if (!handle->loader->NextStatus(answer)) return LIBUSB_ERROR_TIMEOUT;
    const size_t count = std::min(static_cast<size_t>(length), answer.size());
    if (count > kCswSize) Wire(handle, count);
    std::copy(answer.begin(), answer.begin() + static_cast<long>(count), data);
    if (received != nullptr) *received = static_cast<int>(count);
    return answer.size() > count ? LIBUSB_ERROR_OVERFLOW : LIBUSB_SUCCESS;
}

const char* ErrorName(int code) {
    switch (code) {
        case LIBUSB_SUCCESS:
            return "LIBUSB_SUCCESS";
        case LIBUSB_ERROR_IO:
            return "LIBUSB_ERROR_IO";
        case LIBUSB_ERROR_INVALID_PARAM:
            return "LIBUSB_ERROR_INVALID_PARAM";
        case LIBUSB_ERROR_ACCESS:
            return "LIBUSB_ERROR_ACCESS";
        case LIBUSB_ERROR_NO_DEVICE:
            return "LIBUSB_ERROR_NO_DEVICE";
        case LIBUSB_ERROR_NOT_FOUND:
            return "LIBUSB_ERROR_NOT_FOUND";
        case LIBUSB_ERROR_BUSY:
            return "LIBUSB_ERROR_BUSY";
        case LIBUSB_ERROR_TIMEOUT:
            return "LIBUSB_ERROR_TIMEOUT";
        case LIBUSB_ERROR_OVERFLOW:
            return "LIBUSB_ERROR_OVERFLOW";
        case LIBUSB_ERROR_PIPE:
            return "LIBUSB_ERROR_PIPE";
        case LIBUSB_ERROR_INTERRUPTED:
            return "LIBUSB_ERROR_INTERRUPTED";
        case LIBUSB_ERROR_NO_MEM:
            return "LIBUSB_ERROR_NO_MEM";
        case LIBUSB_ERROR_NOT_SUPPORTED:
            return "LIBUSB_ERROR_NOT_SUPPORTED";
        case LIBUSB_ERROR_OTHER:
            return "LIBUSB_ERROR_OTHER";
        default:
            return "**UNKNOWN**";
    }
}

const char* ErrorText(int code) {
    switch (code) {
        case LIBUSB_SUCCESS:
            return "Success";
        case LIBUSB_ERROR_IO:
            return "Input/Output Error";
        case LIBUSB_ERROR_INVALID_PARAM:
            return "Invalid parameter";
        case LIBUSB_ERROR_ACCESS:
            return "Access denied (insufficient permissions)";
        case LIBUSB_ERROR_NO_DEVICE:
            return "No such device (it may have been disconnected)";
        case LIBUSB_ERROR_NOT_FOUND:
            return "Entity not found";
        case LIBUSB_ERROR_BUSY:
            return "Resource busy";
        case LIBUSB_ERROR_TIMEOUT:
            return "Operation timed out";
        case LIBUSB_ERROR_OVERFLOW:
            return "Overflow";
        case LIBUSB_ERROR_PIPE:
            return "Pipe error";
        case LIBUSB_ERROR_INTERRUPTED:
            return "System call interrupted (perhaps due to signal)";
        case LIBUSB_ERROR_NO_MEM:
            return "Insufficient memory";
        case LIBUSB_ERROR_NOT_SUPPORTED:
            return "Operation not supported or unimplemented on this platform";
        default:
            return "Other error";
    }
}

libusb_device* NewDevice(const std::string& folder, size_t index, Kind kind,
                         const std::string& hardwareId, uint16_t bcdUsb, bool noAccess,
                         TabletMode mode) {
    auto* device = new libusb_device;
    device->folder = folder;
    device->port = static_cast<uint8_t>(index + 1);
    device->kind = kind;
    device->mode = mode;
    device->noAccess = noAccess;
    device->descriptor = Descriptor(hardwareId, bcdUsb, kind == Kind::Tablet);
    return device;
}

}  // namespace

extern "C" {

int LIBUSB_CALL libusb_init(libusb_context** context) {
    if (context != nullptr) *context = new libusb_context;
    return LIBUSB_SUCCESS;
}

void LIBUSB_CALL libusb_exit(libusb_context* context) {
    if (context != &defaultContext) delete context;
}

void LIBUSB_CALL libusb_set_debug(libusb_context* context, int level) {
    (context != nullptr ? context : &defaultContext)->logLevel = level;
}

int LIBUSB_CALL libusb_set_option(libusb_context*, enum libusb_option, ...) {
    return LIBUSB_SUCCESS;
}

void LIBUSB_CALL libusb_set_log_cb(libusb_context*, libusb_log_cb, int) {}

const struct libusb_version* LIBUSB_CALL libusb_get_version(void) {
    static const libusb_version version = {1, 0, 26, 0, "", "simulated"};
    return &version;
}

int LIBUSB_CALL libusb_has_capability(uint32_t capability) {
    return capability == LIBUSB_CAP_HAS_CAPABILITY ? 1 : 0;
}

const char* LIBUSB_CALL libusb_error_name(int code) { return ErrorName(code); }

const char* LIBUSB_CALL libusb_strerror(int code) { return ErrorText(code); }

int LIBUSB_CALL libusb_setlocale(const char*) { return LIBUSB_SUCCESS; }

ssize_t LIBUSB_CALL libusb_get_device_list(libusb_context*, libusb_device*** list) {
    if (list == nullptr) return LIBUSB_ERROR_INVALID_PARAM;
    std::vector<libusb_device*> devices;
    const std::string folder = StateFolder();
    if (!folder.empty()) {
        const UsbSettings settings = ReadUsbSettings(folder);
        const TabletMode mode = ReadMode(folder);
        if (mode != TabletMode::Loader) LoaderOf(folder).PowerOff();
        for (const ExtraDevice& extra : settings.extraDevices) {
            devices.push_back(NewDevice(folder, devices.size(), Kind::Other, extra.hardwareId,
                                        0x0200, extra.noAccess, TabletMode::Absent));
        }
        if (mode != TabletMode::Absent) {
            const bool rom = mode == TabletMode::Loader || mode == TabletMode::MaskRom;
            const std::string& ids = rom                            ? settings.loaderIds
                                     : mode == TabletMode::NoAccess ? settings.noAccessIds
                                                                    : settings.normalIds;
            devices.push_back(NewDevice(
                folder, devices.size(), Kind::Tablet, HardwareIdFromIds(ids, settings.revision),
                mode == TabletMode::Loader ? 0x0201 : 0x0200, mode == TabletMode::NoAccess, mode));
        }
    }
    auto** array = new libusb_device*[devices.size() + 1];
    std::copy(devices.begin(), devices.end(), array);
    array[devices.size()] = nullptr;
    *list = array;
    return static_cast<ssize_t>(devices.size());
}

libusb_device* LIBUSB_CALL libusb_ref_device(libusb_device* device) {
    device->references.fetch_add(1);
    return device;
}

void LIBUSB_CALL libusb_unref_device(libusb_device* device) {
    if (device != nullptr && device->references.fetch_sub(1) == 1) delete device;
}

void LIBUSB_CALL libusb_free_device_list(libusb_device** list, int unref) {
    if (list == nullptr) return;
    if (unref != 0) {
        for (libusb_device** at = list; *at != nullptr; ++at) libusb_unref_device(*at);
    }
    delete[] list;
}

int LIBUSB_CALL libusb_get_device_descriptor(libusb_device* device,
                                             struct libusb_device_descriptor* descriptor) {
    *descriptor = device->descriptor;
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_get_config_descriptor(libusb_device* device, uint8_t index,
                                             struct libusb_config_descriptor** config) {
    if (index != 0) return LIBUSB_ERROR_NOT_FOUND;
    auto* block = new ConfigBlock{};
    libusb_interface_descriptor& alternate = block->alternate;
    alternate.bLength = LIBUSB_DT_INTERFACE_SIZE;
    alternate.bDescriptorType = LIBUSB_DT_INTERFACE;
    alternate.endpoint = block->endpoints;
    if (device->kind == Kind::Tablet &&
        (device->mode == TabletMode::Loader || device->mode == TabletMode::MaskRom)) {
        alternate.bInterfaceClass = LIBUSB_CLASS_VENDOR_SPEC;
        alternate.bInterfaceSubClass = 0x06;
        alternate.bInterfaceProtocol = 0x05;
        alternate.bNumEndpoints = 2;
        block->endpoints[0] = Endpoint(kLoaderIn, LIBUSB_TRANSFER_TYPE_BULK, 512);
        block->endpoints[1] = Endpoint(kLoaderOut, LIBUSB_TRANSFER_TYPE_BULK, 512);
    } else if (device->kind == Kind::Tablet) {
        alternate.bInterfaceClass = LIBUSB_CLASS_VENDOR_SPEC;
        alternate.bInterfaceSubClass = 0x42;
        alternate.bInterfaceProtocol = 0x01;
        alternate.bNumEndpoints = 2;
        block->endpoints[0] = Endpoint(0x81, LIBUSB_TRANSFER_TYPE_BULK, 512);
        block->endpoints[1] = Endpoint(0x01, LIBUSB_TRANSFER_TYPE_BULK, 512);
    } else {
        alternate.bInterfaceClass = LIBUSB_CLASS_HID;
        alternate.bNumEndpoints = 1;
        block->endpoints[0] = Endpoint(0x81, LIBUSB_TRANSFER_TYPE_INTERRUPT, 8);
    }
    block->interface.altsetting = &block->alternate;
    block->interface.num_altsetting = 1;
    libusb_config_descriptor& c = block->config;
    c.bLength = LIBUSB_DT_CONFIG_SIZE;
    c.bDescriptorType = LIBUSB_DT_CONFIG;
    c.wTotalLength = static_cast<uint16_t>(LIBUSB_DT_CONFIG_SIZE + LIBUSB_DT_INTERFACE_SIZE +
                                           LIBUSB_DT_ENDPOINT_SIZE * alternate.bNumEndpoints);
    c.bNumInterfaces = 1;
    c.bConfigurationValue = 1;
    c.bmAttributes = 0x80;
    c.MaxPower = 250;  // 500 mA, in 2 mA units
    c.interface = &block->interface;
    *config = &block->config;
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_get_active_config_descriptor(libusb_device* device,
                                                    struct libusb_config_descriptor** config) {
    return libusb_get_config_descriptor(device, 0, config);
}

int LIBUSB_CALL libusb_get_config_descriptor_by_value(libusb_device* device, uint8_t value,
                                                      struct libusb_config_descriptor** config) {
    if (value != 1) return LIBUSB_ERROR_NOT_FOUND;
    return libusb_get_config_descriptor(device, 0, config);
}

void LIBUSB_CALL libusb_free_config_descriptor(struct libusb_config_descriptor* config) {
    // The configuration is the block's first member.
    delete reinterpret_cast<ConfigBlock*>(config);
}

uint8_t LIBUSB_CALL libusb_get_bus_number(libusb_device*) { return kBusNumber; }

uint8_t LIBUSB_CALL libusb_get_port_number(libusb_device* device) { return device->port; }

int LIBUSB_CALL libusb_get_port_numbers(libusb_device* device, uint8_t* ports, int length) {
    if (length < 1) return LIBUSB_ERROR_OVERFLOW;
    ports[0] = device->port;
    return 1;
}

int LIBUSB_CALL libusb_get_port_path(libusb_context*, libusb_device* device, uint8_t* path,
                                     uint8_t length) {
    return libusb_get_port_numbers(device, path, length);
}

libusb_device* LIBUSB_CALL libusb_get_parent(libusb_device*) { return nullptr; }

uint8_t LIBUSB_CALL libusb_get_device_address(libusb_device* device) {
    return static_cast<uint8_t>(device->port + 1);  // 1 is the root hub's
}

int LIBUSB_CALL libusb_get_device_speed(libusb_device*) { return LIBUSB_SPEED_HIGH; }

int LIBUSB_CALL libusb_get_max_packet_size(libusb_device* device, unsigned char endpoint) {
    libusb_config_descriptor* config = nullptr;
    libusb_get_config_descriptor(device, 0, &config);
    int size = LIBUSB_ERROR_NOT_FOUND;
    const libusb_interface_descriptor& alternate = config->interface[0].altsetting[0];
    for (int i = 0; i < alternate.bNumEndpoints; ++i) {
        if (alternate.endpoint[i].bEndpointAddress == endpoint)
            size = alternate.endpoint[i].wMaxPacketSize;
    }
    libusb_free_config_descriptor(config);
    return size;
}

int LIBUSB_CALL libusb_open(libusb_device* device, libusb_device_handle** handle) {
    if (device->noAccess) return LIBUSB_ERROR_ACCESS;
    auto opened = std::make_unique<libusb_device_handle>();
    if (device->kind == Kind::Tablet) {
        const TabletMode now = ReadMode(device->folder);
        SimLoader& loader = LoaderOf(device->folder);
        if (now != TabletMode::Loader) loader.PowerOff();
        if (now != device->mode) return LIBUSB_ERROR_NO_DEVICE;
        if (now == TabletMode::Loader) {
            opened->loader = &loader;
            opened->settings = ReadUsbSettings(device->folder);
            opened->generation = loader.Generation();
        }
        if (now == TabletMode::MaskRom) opened->bootRom = &BootRomOf(device->folder);
    }
    opened->device = libusb_ref_device(device);
    if (opened->loader != nullptr) ModeFileChanged(opened.get());
    *handle = opened.release();
    return LIBUSB_SUCCESS;
}

libusb_device_handle* LIBUSB_CALL libusb_open_device_with_vid_pid(libusb_context* context,
                                                                  uint16_t vendor,
                                                                  uint16_t product) {
    libusb_device** list = nullptr;
    if (libusb_get_device_list(context, &list) < 0) return nullptr;
    libusb_device_handle* handle = nullptr;
    for (libusb_device** at = list; *at != nullptr; ++at) {
        const libusb_device_descriptor& d = (*at)->descriptor;
        if (d.idVendor == vendor && d.idProduct == product) {
            if (libusb_open(*at, &handle) != LIBUSB_SUCCESS) handle = nullptr;
            break;
        }
    }
    libusb_free_device_list(list, 1);
    return handle;
}

void LIBUSB_CALL libusb_close(libusb_device_handle* handle) {
    if (handle == nullptr) return;
    libusb_unref_device(handle->device);
    delete handle;
}

libusb_device* LIBUSB_CALL libusb_get_device(libusb_device_handle* handle) {
    return handle->device;
}

int LIBUSB_CALL libusb_get_configuration(libusb_device_handle*, int* config) {
    *config = 1;
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_set_configuration(libusb_device_handle*, int config) {
    return config == 1 || config == -1 ? LIBUSB_SUCCESS : LIBUSB_ERROR_NOT_FOUND;
}

int LIBUSB_CALL libusb_claim_interface(libusb_device_handle* handle, int number) {
    if (number != 0) return LIBUSB_ERROR_NOT_FOUND;
    handle->claimed |= 1u;
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_release_interface(libusb_device_handle* handle, int number) {
    if (number != 0 || (handle->claimed & 1u) == 0) return LIBUSB_ERROR_NOT_FOUND;
    handle->claimed &= ~1u;
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_set_interface_alt_setting(libusb_device_handle*, int number, int alternate) {
    return number == 0 && alternate == 0 ? LIBUSB_SUCCESS : LIBUSB_ERROR_NOT_FOUND;
}

int LIBUSB_CALL libusb_clear_halt(libusb_device_handle*, unsigned char) { return LIBUSB_SUCCESS; }

// A port reset leaves the simulated tablet as it is: the same descriptors, the same handle.
int LIBUSB_CALL libusb_reset_device(libusb_device_handle*) { return LIBUSB_SUCCESS; }

int LIBUSB_CALL libusb_kernel_driver_active(libusb_device_handle*, int) { return 0; }

int LIBUSB_CALL libusb_detach_kernel_driver(libusb_device_handle*, int) {
    return LIBUSB_ERROR_NOT_FOUND;
}

int LIBUSB_CALL libusb_attach_kernel_driver(libusb_device_handle*, int) {
    return LIBUSB_ERROR_NOT_FOUND;
}

int LIBUSB_CALL libusb_set_auto_detach_kernel_driver(libusb_device_handle*, int) {
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_bulk_transfer(libusb_device_handle* handle, unsigned char endpoint,
                                     unsigned char* data, int length, int* transferred,
                                     unsigned int) {
    if (transferred != nullptr) *transferred = 0;
    if (handle == nullptr || length < 0) return LIBUSB_ERROR_INVALID_PARAM;
    if (handle->bootRom != nullptr) {
        // The boot ROM takes what is sent and never answers.
        if (ReadMode(handle->device->folder) != TabletMode::MaskRom) return LIBUSB_ERROR_NO_DEVICE;
        if ((endpoint & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN)
            return LIBUSB_ERROR_TIMEOUT;
        if (transferred != nullptr) *transferred = length;
        return LIBUSB_SUCCESS;
    }
    if (handle->loader == nullptr) return LIBUSB_ERROR_IO;
    if (endpoint == kLoaderOut) return LoaderBulkOut(handle, data, length, transferred);
    if (endpoint == kLoaderIn) return LoaderBulkIn(handle, data, length, transferred);
    return LIBUSB_ERROR_NOT_FOUND;
}

int LIBUSB_CALL libusb_interrupt_transfer(libusb_device_handle*, unsigned char, unsigned char*, int,
                                          int* transferred, unsigned int) {
    if (transferred != nullptr) *transferred = 0;
    return LIBUSB_ERROR_TIMEOUT;
}

int LIBUSB_CALL libusb_control_transfer(libusb_device_handle* handle, uint8_t requestType,
                                        uint8_t request, uint16_t value, uint16_t index,
                                        unsigned char* data, uint16_t length, unsigned int) {
    const bool in = (requestType & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN;
    LogControlTransfer(handle->device->folder, requestType, request, value, index, data, length);
    if (in) return 0;
    // The loader stalls requests with data; other devices take anything.
    if (handle->loader != nullptr) return LIBUSB_ERROR_PIPE;
    if (handle->bootRom == nullptr) return length;
    switch (handle->bootRom->ControlOut(requestType, request, value, index, data, length)) {
        case SimBootRom::Answer::Taken:
            return length;
        case SimBootRom::Answer::Stall:
            return LIBUSB_ERROR_PIPE;
        case SimBootRom::Answer::NoDevice:
            break;
    }
    return LIBUSB_ERROR_NO_DEVICE;
}

int LIBUSB_CALL libusb_get_string_descriptor_ascii(libusb_device_handle* handle, uint8_t index,
                                                   unsigned char* data, int length) {
    if (index == 0 || length < 1) return LIBUSB_ERROR_INVALID_PARAM;
    const libusb_device* device = handle->device;
    std::string text;
    if (device->kind == Kind::Tablet && index == kMakerString) {
        text = "Slabkit simulator";
    } else if (device->kind == Kind::Tablet && index == kProductString) {
        text = device->mode == TabletMode::Loader    ? "Simulated tablet loader"
               : device->mode == TabletMode::MaskRom ? "Simulated tablet boot ROM"
                                                     : "Simulated tablet";
    } else {
        return LIBUSB_ERROR_PIPE;  // the device stalls a request for a string it lacks
    }
    const size_t count = std::min(text.size(), static_cast<size_t>(length - 1));
    std::memcpy(data, text.data(), count);
    data[count] = 0;
    return static_cast<int>(count);
}

int LIBUSB_CALL libusb_hotplug_register_callback(libusb_context*, int, int, int, int, int,
                                                 libusb_hotplug_callback_fn, void*,
                                                 libusb_hotplug_callback_handle*) {
    return LIBUSB_ERROR_NOT_SUPPORTED;
}

void LIBUSB_CALL libusb_hotplug_deregister_callback(libusb_context*,
                                                    libusb_hotplug_callback_handle) {}

int LIBUSB_CALL libusb_handle_events_timeout_completed(libusb_context*, struct timeval* timeout,
                                                       int*) {
    if (timeout != nullptr) {
        std::this_thread::sleep_for(std::chrono::seconds(timeout->tv_sec) +
                                    std::chrono::microseconds(timeout->tv_usec));
    }
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_handle_events_timeout(libusb_context* context, struct timeval* timeout) {
    return libusb_handle_events_timeout_completed(context, timeout, nullptr);
}

int LIBUSB_CALL libusb_handle_events_completed(libusb_context*, int*) { return LIBUSB_SUCCESS; }

int LIBUSB_CALL libusb_handle_events(libusb_context*) { return LIBUSB_SUCCESS; }

}  // extern "C"
