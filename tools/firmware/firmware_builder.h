// Builds firmware image files for tests and benchmarks the way vendors' packers lay them
// out: valid ones with deterministic partition contents, and broken ones.
//
// Layout of a built image, as the RK29 packers write it: the 102-byte RKFW header (chip
// code, loader and update image offsets and lengths), the loader file (an RKBOOT built
// from `boot`, see BuildBootFile; flash/boot_file.h has its layout), then the RKAF update
// image: its 2048-byte header, each entry's
// data 2048-byte aligned (the parameter entry's data is "PARM", length, text and
// checksum, its size counting the checksum), the RKAF's RKCRC after the bytes its
// length covers; optionally the 32-digit MD5 trailer of everything before it.
//
// The parameter text gets an mtdparts derived from the parts' sectors (each partition up
// to the next one's start, the last one "-") unless it carries its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace slabkit::firmware {

struct FPartLayout {
    FPartLayout() = default;
    FPartLayout(std::string name, uint32_t lba, uint32_t size,
                std::optional<uint32_t> declaredSize = {},
                std::optional<uint32_t> declaredPosition = {}, std::string fileName = {})
        : name(std::move(name)),
          lba(lba),
          size(size),
          declaredSize(declaredSize),
          declaredPosition(declaredPosition),
          fileName(std::move(fileName)) {}

    std::string name;   // stored as given (case kept)
    uint32_t lba = 0;   // nand_addr; kNoPartition for package-file, bootloader, scripts
    uint32_t size = 0;  // data bytes (the payload when krnl); ignored for "parameter"
    // Broken images: values written to the table instead of the real ones.
    std::optional<uint32_t> declaredSize;
    std::optional<uint32_t> declaredPosition;
    // The entry's file name; "Image/<name>.img" when empty.
    std::string fileName;
    // Data wrapped as vendors ship kernel, boot and recovery: "KRNL", length, data, RKCRC.
    bool krnl = false;
    // The package's own copy ("SELF"): no data of its own, written by no one here.
    bool self = false;
    // nand_size written to the entry (sectors); from the mtdparts partition when unset.
    std::optional<uint32_t> nandSize;
};

inline constexpr uint32_t kNoPartition = 0xFFFFFFFF;

// One entry of a built loader file: its name, the size of its data and the delay the
// host keeps after sending it.
struct FBootEntryLayout {
    std::string name;
    uint32_t size = 0;
    uint32_t delayMs = 0;
};

// A loader file (RKBOOT) laid out as the vendor's merger writes it: the 102-byte header,
// the 471, 472 and loader entry tables (57 bytes an entry), every entry's data, and the
// RKCRC of all of it. An entry's plain bytes are BootEntryPlain's; the file stores the
// boot ROM's entries scrambled whole and the loader entries scrambled in 512-byte pieces
// (BootRomScramble), as the merger does whatever the RC4 flag says.
struct FBootLayout {
    std::optional<uint32_t> chip;  // the image's chip code when unset
    uint32_t magic = 0x544F4F42;   // "BOOT"
    uint32_t version = 0x0208;     // 2.08
    uint8_t rc4Flag = 0;           // 0: the device takes the loader entries scrambled
    std::vector<FBootEntryLayout> ddr = {{"rk29_ddr", 6144, 1}};
    std::vector<FBootEntryLayout> usb = {{"rk29_usbplug", 40960, 3000}};
    std::vector<FBootEntryLayout> loader = {{"FlashData", 6144, 0}, {"FlashBoot", 40960, 0}};
    // Broken files: the RKCRC does not match; the first 472 entry declares this size.
    bool badChecksum = false;
    std::optional<uint32_t> declaredUsbSize;
};

// The plain bytes of a loader file entry: deterministic bytes from seed and name.
std::vector<uint8_t> BootEntryPlain(uint32_t seed, const FBootEntryLayout& entry);
// The loader file as stored; `chip` fills the layout's chip when it has none.
std::vector<uint8_t> BuildBootFile(const FBootLayout& layout, uint32_t seed, uint32_t chip);

// An RK29 SDK parameter text: its keys, and its command line without mtdparts.
inline constexpr char kParameterHead[] =
    "FIRMWARE_VER:4.0.4\nMACHINE_MODEL:Slab7\nMACHINE_ID:007\nMANUFACTURER:RK29SDK\n"
    "MAGIC: 0x5041524B\nATAG: 0x60000800\nMACHINE: 2929\nCHECK_MASK: 0x80\n"
    "KERNEL_IMG: 0x60408000\n";
inline constexpr char kParameterCmdline[] =
    "CMDLINE:console=ttyS1,115200n8n androidboot.console=ttyS1 init=/init "
    "initrd=0x62000000,0x800000";
// The RK29 SDK's partition layout.
inline constexpr char kRk29MtdParts[] =
    "mtdparts=rk29xxnand:0x00002000@0x00002000(misc),0x00004000@0x00004000(kernel),"
    "0x00008000@0x00008000(boot),0x00008000@0x00010000(recovery),0x000C0000@0x00018000("
    "backup),0x00040000@0x000D8000(cache),0x00200000@0x00118000(userdata),0x00002000@"
    "0x00318000(kpanic),0x00100000@0x0031A000(system),-@0x0041A000(user)";

struct FImageLayout {
    std::vector<FPartLayout> parts;  // at most 16, in table order
    std::string parameterText = std::string(kParameterHead) + kParameterCmdline + "\n";
    uint32_t seed = 1;
    uint32_t chip = 0x50;  // RK29xx
    // The loader file the image carries; none (loader offset and length 0) when unset.
    std::optional<FBootLayout> boot = FBootLayout{};
    uint32_t magic = 0x57464B52;     // "RKFW"
    uint32_t tableTag = 0x46414B52;  // "RKAF"
    std::string model = "Slab7";
    std::string manufacturer = "RK29SDK";
    std::optional<uint32_t> declaredTablePosition;
    std::optional<uint64_t> truncateAt;  // cut the file to this many bytes
    bool badParameterChecksum = false;
    bool badTableCrc = false;    // the RKAF's RKCRC does not match
    bool md5Trailer = false;     // append the MD5 of the whole file as 32 lower-case digits
    bool deriveMtdParts = true;  // give a parameter text without mtdparts one
};

// An RK29 vendor layout: parameter, misc (empty), KRNL-wrapped kernel, boot and recovery
// of sizes that are no multiple of 16 KiB, system of `systemSize` bytes, backup (SELF),
// userdata (not written), and the package-file, bootloader and update-script items that
// are no partitions; the mtdparts of the RK29 SDK ("-@" for the last partition).
FImageLayout StandardLayout(uint32_t systemSize = 1 << 20, uint32_t seed = 1);

// Content of a partition: deterministic bytes from seed, name and position.
void FillPartData(uint32_t seed, const std::string& name, uint64_t offset, uint8_t* out,
                  size_t size);

// The parameter text as written: the layout's, with the derived mtdparts when it has none.
std::string ParameterTextOf(const FImageLayout& layout);

// Writes the image; false with `error` set when the file cannot be written.
bool WriteImageFile(const std::string& path, const FImageLayout& layout,
                    std::string* error = nullptr);

// What a correct writer leaves on the tablet for one entry: its sectors and bytes (data
// padded with 0xFF to whole blocks; the parameter block zero-padded to one block, the
// same at each of its copies). Empty for skipped and size-0 entries.
struct FExpectedWrite {
    std::string name;
    std::vector<uint32_t> lbas;  // every copy for the parameter, one otherwise
    std::vector<uint8_t> bytes;
};
std::vector<FExpectedWrite> ExpectedWrites(const FImageLayout& layout);

}  // namespace slabkit::firmware
