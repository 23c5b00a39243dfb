// Programs linked against libusb, run against the simulated tablet through the libusb
// stand-in (build/bin/simulator/libusb-shim): the public loader tools rkflashtool and
// rkdeveloptool, which check the simulated loader against what a tool written for the
// real one expects of it, and slabkit-cli on its own libusb backend, which must see the
// same bus and flash the same bytes as on its in-process simulated bus.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "archive_support.h"
#include "device/loader/usb_lib.h"
#include "device/usb_bus.h"
#include "flash/boot_file.h"
#include "flash/loader_push.h"
#include "flash_test_support.h"
#include "support/program_run.h"
#include "support/temp_folder.h"
#include "tools/firmware/firmware_builder.h"

namespace slabkit {
namespace {

constexpr const char* kRkflashtool = "/usr/bin/rkflashtool";
constexpr const char* kRkdeveloptool = "/usr/bin/rkdeveloptool";
constexpr const char* kShimFolder = SLABKIT_BIN_DIR "/simulator/libusb-shim";
constexpr uint64_t kSector = 512;

// The parameter text a tablet's loader keeps in its PARM block: rkflashtool finds
// partitions by name in its mtdparts (size@offset(name), in sectors).
constexpr const char* kParameter =
    "FIRMWARE_VER:4.0.4\n"
    "MACHINE_MODEL:Slab7\n"
    "CMDLINE:console=ttyS1,115200n8n androidboot.console=ttyS1 init=/init "
    "mtdparts=rk29xxnand:0x00002000@0x00002000(misc),0x00000040@0x00004000(kernel),"
    "0x00008000@0x00008000(boot),-@0x00010000(user)\n";

bool Installed(const char* program) { return ::access(program, X_OK) == 0; }

// Bytes that differ from block to block and from any zero-filled storage.
std::string Pattern(size_t size, uint8_t seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = char(uint8_t(i * 7 + i / 512 + seed));
    return bytes;
}

uint32_t Le32(const std::string& bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

// Sanitizer builds instrument the stand-in; a tool built without the sanitizers loads it
// only with their run-times loaded first. The tools' own leaks are not ours to report.
std::vector<std::string> SanitizerEnvironment() {
    std::vector<std::string> environment;
    const std::string runtimes = SLABKIT_SANITIZER_RUNTIMES;
    if (runtimes.empty()) return environment;
    environment.push_back("LD_PRELOAD=" + runtimes);
    const char* asan = std::getenv("ASAN_OPTIONS");
    environment.push_back("ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") +
                          ":detect_leaks=0");
    return environment;
}

// A simulated tablet in its loader, reached through the stand-in.
class ShimTablet {
  public:
    explicit ShimTablet(const std::string& usb = "") {
        folder_.Write("mode", "loader\n");
        folder_.Write("usb", usb);
    }

    std::string Folder() const { return folder_.Path().substr(0, folder_.Path().size() - 1); }
    std::string File(const std::string& name) const { return folder_.Path() + name; }
    std::string Read(const std::string& name) const { return folder_.Read(name); }
    void SetMode(const std::string& mode) const { folder_.Write("mode", mode + "\n"); }
    std::string Storage(uint64_t lba, size_t size) const {
        std::ifstream in(File("storage.img"), std::ios::binary);
        in.seekg(std::streamoff(lba * kSector));
        std::string bytes(size, '\0');
        in.read(bytes.data(), std::streamsize(size));
        bytes.resize(size_t(in.gcount()));
        return bytes;
    }
    // A file of the test's scratch space.
    std::string Scratch(const std::string& name, const std::string& bytes) const {
        folder_.Write("scratch-" + name, bytes);
        return File("scratch-" + name);
    }

    // A public tool with the stand-in as its libusb, the state folder named as the
    // simulator's; standard input from `input` and output into `output` when given.
    testing::ProgramRun Tool(const char* program, std::vector<std::string> args,
                             const std::string& input = "", const std::string& output = "") const {
        testing::ProgramOptions options;
        options.environment = {"LD_LIBRARY_PATH=" + std::string(kShimFolder),
                               "SLABKIT_SIMULATOR=" + Folder(), "SLABKIT_USB_SHIM_STATE"};
        for (const std::string& variable : SanitizerEnvironment())
            options.environment.push_back(variable);
        options.stdoutPath = output;
        if (input.empty()) return testing::RunProgram(program, args, folder_.Path(), options);
        options.environment.push_back("TOOL_INPUT=" + input);
        args.insert(args.begin(), {"-c", "exec \"$0\" \"$@\" < \"$TOOL_INPUT\"", program});
        return testing::RunProgram("/bin/sh", args, folder_.Path(), options);
    }

  private:
    testing::TempFolder folder_;
};

class PublicLoaderTools : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!Installed(kRkflashtool)) GTEST_SKIP() << "rkflashtool is not installed";
    }
};

TEST_F(PublicLoaderTools, RkflashtoolWritesBlocksThatReadBackTheSame) {
    ShimTablet tablet;
    const std::string bytes = Pattern(64 * kSector, 1);  // two of the tool's 16 KiB blocks
    const std::string input = tablet.Scratch("in", bytes);

    const testing::ProgramRun write = tablet.Tool(kRkflashtool, {"w", "0x2000", "64"}, input);
    ASSERT_EQ(write.exitCode, 0) << write.err;
    EXPECT_EQ(tablet.Storage(0x2000, bytes.size()), bytes);
    EXPECT_EQ(tablet.Read("loader.log"),
              "TEST_UNIT_READY\nWRITE_LBA 0x00002000 32\nWRITE_LBA 0x00002020 32\n");

    const std::string output = tablet.File("out");
    const testing::ProgramRun read = tablet.Tool(kRkflashtool, {"r", "0x2000", "64"}, "", output);
    ASSERT_EQ(read.exitCode, 0) << read.err;
    EXPECT_EQ(testing::ReadText(output), bytes);
}

TEST_F(PublicLoaderTools, RkflashtoolParameterBlockLandsInEightCopiesAndReadsBack) {
    ShimTablet tablet;
    const std::string text = kParameter;
    const testing::ProgramRun write =
        tablet.Tool(kRkflashtool, {"P"}, tablet.Scratch("parameter", text));
    ASSERT_EQ(write.exitCode, 0) << write.err;

    std::string expectedLog = "TEST_UNIT_READY\n";
    for (uint32_t lba = 0; lba < 0x2000; lba += 0x400) {
        char line[40];
        std::snprintf(line, sizeof line, "WRITE_LBA 0x%08X 32\n", lba);
        expectedLog += line;
        // "PARM", the text's length, the text, then its checksum.
        const std::string block = tablet.Storage(lba, 16 * 1024);
        ASSERT_EQ(block.size(), 16u * 1024) << "LBA " << lba;
        EXPECT_EQ(block.substr(0, 4), "PARM") << "LBA " << lba;
        EXPECT_EQ(Le32(block, 4), text.size()) << "LBA " << lba;
        EXPECT_EQ(block.substr(8, text.size()), text) << "LBA " << lba;
    }
    EXPECT_EQ(tablet.Read("loader.log"), expectedLog);

    // The tool checks the block's checksum before it hands back the text.
    const std::string output = tablet.File("parameter-read");
    const testing::ProgramRun read = tablet.Tool(kRkflashtool, {"p"}, "", output);
    ASSERT_EQ(read.exitCode, 0) << read.err;
    EXPECT_EQ(testing::ReadText(output), text);
}

TEST_F(PublicLoaderTools, RkflashtoolFindsPartitionsThroughTheParameterMtdparts) {
    struct Case {
        const char* name;
        uint32_t lba;
        uint32_t sectors;
    };
    // The first entry (size after the colon) and a later one (size after a comma).
    const Case cases[] = {{"misc", 0x2000, 0x2000}, {"kernel", 0x4000, 0x40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShimTablet tablet;
        ASSERT_EQ(
            tablet.Tool(kRkflashtool, {"P"}, tablet.Scratch("parameter", kParameter)).exitCode, 0);
        const std::string head = Pattern(32 * kSector, 9);
        ASSERT_EQ(tablet
                      .Tool(kRkflashtool, {"w", std::to_string(c.lba), "32"},
                            tablet.Scratch("head", head))
                      .exitCode,
                  0);

        const std::string output = tablet.File("partition");
        const testing::ProgramRun read = tablet.Tool(kRkflashtool, {"r", c.name}, "", output);
        ASSERT_EQ(read.exitCode, 0) << read.err;
        char found[80];
        std::snprintf(found, sizeof found, "found offset: %#010x", c.lba);
        EXPECT_NE(read.err.find(found), std::string::npos) << read.err;
        const std::string bytes = testing::ReadText(output);
        ASSERT_EQ(bytes.size(), c.sectors * kSector);
        EXPECT_EQ(bytes.substr(0, head.size()), head);
        EXPECT_EQ(bytes.find_first_not_of('\0', head.size()), std::string::npos);
    }
}

TEST_F(PublicLoaderTools, RkflashtoolResetBringsTheTabletBackToNormalMode) {
    ShimTablet tablet;
    const testing::ProgramRun reset = tablet.Tool(kRkflashtool, {"b"});
    ASSERT_EQ(reset.exitCode, 0) << reset.err;
    EXPECT_EQ(tablet.Read("mode"), "normal\n");
    EXPECT_EQ(tablet.Read("loader.log"), "TEST_UNIT_READY\nRESET\n");

    // Gone from the loader: the tool finds no device to open.
    const testing::ProgramRun again = tablet.Tool(kRkflashtool, {"b"});
    EXPECT_NE(again.exitCode, 0);
    EXPECT_NE(again.err.find("cannot open device"), std::string::npos) << again.err;
}

TEST_F(PublicLoaderTools, FlashInfoReadsAsTheToolsExpectIt) {
    // 1 GiB of storage in the first four bytes; the rest as a Toshiba NAND's.
    ShimTablet tablet("storage_sectors=0x200000\n");
    const testing::ProgramRun info = tablet.Tool(kRkflashtool, {"n"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    for (const char* line : {"Manufacturer: Toshiba (1)", "Flash Size: 1024MB", "Block Size: 256KB",
                             "Page Size: 2KB", "ECC Bits: 8"}) {
        EXPECT_NE(info.err.find(line), std::string::npos) << line << "\n" << info.err;
    }
    // The simulated loader does not know read flash ID: a failed status alone.
    EXPECT_EQ(tablet.Read("loader.log"), "TEST_UNIT_READY\nUNKNOWN 0x01\nREAD_FLASH_INFO\n");

    if (!Installed(kRkdeveloptool)) return;
    const testing::ProgramRun developer = tablet.Tool(kRkdeveloptool, {"rfi"});
    ASSERT_EQ(developer.exitCode, 0) << developer.err;
    EXPECT_NE(developer.out.find("Flash Size: 2097152 Sectors"), std::string::npos)
        << developer.out;
}

TEST_F(PublicLoaderTools, ControlTransfersAreLoggedAndAnswered) {
    // `l` sends a DDR init blob to the mask ROM in 4096-byte vendor requests, the last
    // with its CRC-16 appended.
    ShimTablet tablet;
    tablet.SetMode("maskrom");
    const testing::ProgramRun load =
        tablet.Tool(kRkflashtool, {"l"}, tablet.Scratch("ddr", std::string(5000, '\0')));
    ASSERT_EQ(load.exitCode, 0) << load.err;
    EXPECT_NE(load.err.find("MASK ROM MODE"), std::string::npos) << load.err;
    const std::string log = tablet.Read("control.log");
    // CRC-32 of 4096 zero bytes.
    EXPECT_EQ(log.substr(0, log.find('\n') + 1), "0x40 0x0C 0x0000 0x0471 4096 crc32=0xC71C0011\n");
    EXPECT_NE(log.find("\n0x40 0x0C 0x0000 0x0471 906 crc32=0x"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    EXPECT_EQ(tablet.Read("bootrom.log"), "ENTRY 0x0471 5000 CRC_OK\n");
    EXPECT_FALSE(std::filesystem::exists(tablet.File("loader.log")));
}

// The loader file's two entries as a user of the public tools sends them from a tablet in
// mask ROM: `l` the 471 entry, `L` the 472 one, each as the file stores it.
TEST_F(PublicLoaderTools, RkflashtoolBringsTheLoaderUpFromTheBootRom) {
    const firmware::FImageLayout layout = firmware::StandardLayout(20000);
    const FBootFile boot =
        ParseBootFile(firmware::BuildBootFile(*layout.boot, layout.seed, layout.chip));
    ASSERT_TRUE(boot.Ok()) << boot.detail;
    ShimTablet tablet;
    tablet.SetMode("maskrom");
    auto stored = [&](const FBootEntry& entry) {
        return std::string(reinterpret_cast<const char*>(boot.Data(entry)), entry.size);
    };
    ASSERT_EQ(tablet.Tool(kRkflashtool, {"l"}, tablet.Scratch("471", stored(boot.ddr[0]))).exitCode,
              0);
    ASSERT_EQ(tablet.Tool(kRkflashtool, {"L"}, tablet.Scratch("472", stored(boot.usb[0]))).exitCode,
              0);
    EXPECT_EQ(tablet.Read("bootrom.log"),
              "ENTRY 0x0471 6144 CRC_OK\nENTRY 0x0472 40960 CRC_OK\nLOADER_STARTED\n");
    EXPECT_EQ(tablet.Read("mode"), "loader\n");
    // The loader answers the next tool.
    const testing::ProgramRun ready =
        tablet.Tool(kRkflashtool, {"r", "0x2000", "1"}, "", tablet.File("sector"));
    EXPECT_EQ(ready.exitCode, 0) << ready.err;
}

// rkdeveloptool's `db` with the package's loader file and our own push of the same package
// send the boot ROM the same control transfers, byte for byte; both bring the loader up.
TEST_F(PublicLoaderTools, RkdeveloptoolDownloadBootSendsWhatOurPushSends) {
    if (!Installed(kRkdeveloptool)) GTEST_SKIP() << "rkdeveloptool is not installed";
    firmware::FImageLayout layout = firmware::StandardLayout(20000, 7);
    // Entry sizes of every framing: a short last transfer, the CRC alone, several of each.
    layout.boot->ddr = {{"rk29_ddr", 5000, 1}, {"rk29_ddr2", 2048, 1}};
    layout.boot->usb = {{"rk29_usbplug", 40960, 20}};
    const std::vector<uint8_t> file =
        firmware::BuildBootFile(*layout.boot, layout.seed, layout.chip);

    ShimTablet theirs;
    theirs.SetMode("maskrom");
    const testing::ProgramRun db =
        theirs.Tool(kRkdeveloptool,
                    {"db", theirs.Scratch("loader.bin", std::string(file.begin(), file.end()))});
    ASSERT_EQ(db.exitCode, 0) << db.out << db.err;
    EXPECT_NE(db.out.find("Downloading bootloader succeeded"), std::string::npos) << db.out;
    EXPECT_EQ(theirs.Read("mode"), "loader\n");

    ShimTablet ours;
    ours.SetMode("maskrom");
    {
        std::unique_ptr<UsbBus> bus = MakeSimulatedUsbBus(ours.Folder());
        testing::CountingSleeper sleeper;
        TUSBLib usb(*bus, sleeper);
        const FLoaderPushResult pushed = PushLoader(usb, ParseBootFile(file), sleeper);
        ASSERT_TRUE(pushed.Ok()) << pushed.detail;
    }
    EXPECT_EQ(ours.Read("mode"), "loader\n");
    const std::string log = ours.Read("control.log");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2 + 1 + 11) << log;
    EXPECT_EQ(log, theirs.Read("control.log"));
    EXPECT_EQ(ours.Read("bootrom.log"), theirs.Read("bootrom.log"));
}

TEST_F(PublicLoaderTools, RkdeveloptoolListsTheLoaderAndWritesThroughIt) {
    if (!Installed(kRkdeveloptool)) GTEST_SKIP() << "rkdeveloptool is not installed";
    // Another device first: the tablet sits at port 2 of bus 1.
    ShimTablet tablet("device=USB\\VID_046D&PID_C52B&REV_1201\n");
    const testing::ProgramRun list = tablet.Tool(kRkdeveloptool, {"ld"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(list.out, "DevNo=1\tVid=0x2207,Pid=0x290a,LocationID=102\tLoader\r\n");

    const std::string bytes = Pattern(256 * kSector, 3);
    ASSERT_EQ(tablet.Tool(kRkdeveloptool, {"wl", "0x3000", tablet.Scratch("in", bytes)}).exitCode,
              0);
    EXPECT_EQ(tablet.Storage(0x3000, bytes.size()), bytes);
    const std::string output = tablet.File("out");
    const testing::ProgramRun read = tablet.Tool(kRkdeveloptool, {"rl", "0x3000", "256", output});
    ASSERT_EQ(read.exitCode, 0) << read.out;
    EXPECT_EQ(testing::ReadText(output), bytes);

    tablet.SetMode("normal");
    EXPECT_NE(tablet.Tool(kRkdeveloptool, {"ld"}).exitCode, 0);
}

TEST_F(PublicLoaderTools, ATabletPulledOutMidWriteFailsTheToolsNextTransfer) {
    if (!Installed(kRkdeveloptool)) GTEST_SKIP() << "rkdeveloptool is not installed";
    // rkdeveloptool writes 128 sectors per command; the second command's data is lost.
    ShimTablet tablet("unplug_at_write=2\n");
    const std::string bytes = Pattern(384 * kSector, 5);
    const testing::ProgramRun write =
        tablet.Tool(kRkdeveloptool, {"wl", "0x3000", tablet.Scratch("in", bytes)});
    EXPECT_NE(write.exitCode, 0);
    EXPECT_NE(write.out.find("Write LBA failed"), std::string::npos) << write.out;
    EXPECT_EQ(tablet.Read("mode"), "absent\n");
    EXPECT_EQ(tablet.Storage(0x3000, 128 * kSector), bytes.substr(0, 128 * kSector));
    EXPECT_EQ(tablet.Storage(0x3080, kSector), "");  // nothing stored after the first block
}

// The packages the tests flash are laid out as vendors' packers lay them out: the public
// unpacker finds the loader and the update image where the RKFW header says, and in the
// update image every item, the parameter text without its "PARM" framing among them.
TEST_F(PublicLoaderTools, RkunpackReadsTheBuiltPackagesAsVendorOnes) {
    constexpr const char* kRkunpack = "/usr/bin/rkunpack";
    if (!Installed(kRkunpack)) GTEST_SKIP() << "rkunpack is not installed";
    testing::TempFolder work;
    const firmware::FImageLayout layout = firmware::StandardLayout(50000, 2);
    ASSERT_TRUE(firmware::WriteImageFile(work.Path() + "update.img", layout));
    testing::ProgramOptions options;
    options.workFolder = work.Path();
    const testing::ProgramRun rkfw =
        testing::RunProgram(kRkunpack, {work.Path() + "update.img"}, work.Path(), options);
    ASSERT_EQ(rkfw.exitCode, 0) << rkfw.err;
    EXPECT_EQ(work.Read("BOOT").substr(0, 4), "BOOT");
    ASSERT_EQ(work.Read("embedded-update.img").substr(0, 4), "RKAF");

    const testing::ProgramRun rkaf =
        testing::RunProgram(kRkunpack, {work.Path() + "embedded-update.img"}, work.Path(), options);
    ASSERT_EQ(rkaf.exitCode, 0) << rkaf.err;
    // Its length field plus the checksum is the file's size.
    EXPECT_NE(rkaf.err.find("file size matches"), std::string::npos) << rkaf.err;
    EXPECT_NE(rkaf.err.find("manufacturer: RK29SDK"), std::string::npos) << rkaf.err;
    EXPECT_NE(rkaf.err.find("skipping SELF entry"), std::string::npos) << rkaf.err;
    EXPECT_EQ(work.Read("parameter"), firmware::ParameterTextOf(layout));
    EXPECT_EQ(work.Read("Image/kernel.img").substr(0, 4), "KRNL");
    EXPECT_EQ(work.Read("Image/system.img").size(), 50000u);
}

// slabkit-cli with SLABKIT_SIMULATOR unset takes its libusb backend; with the stand-in
// as its libusb it must see what its simulated bus sees, and flash the same bytes.
class LibusbBackendOnShim : public ::testing::Test {
  protected:
    LibusbBackendOnShim() {
        // A portable copy of slabkit-cli (its flash log stays here) with an adb beside it
        // that lists nothing, so no adb server is started.
        std::filesystem::create_directories(program_);
        std::filesystem::copy_file(SLABKIT_BIN_DIR "/slabkit-cli", program_ + "/slabkit-cli");
        std::ofstream(program_ + "/adb") << "#!/bin/sh\n"
                                            "[ \"$1\" = devices ] && printf 'List of devices "
                                            "attached\\n\\n'\n"
                                            "exit 0\n";
        std::filesystem::permissions(program_ + "/adb", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
    }

    testing::ProgramRun Cli(const ShimTablet& tablet, const std::vector<std::string>& args) {
        testing::ProgramOptions options;
        options.environment = {"LD_LIBRARY_PATH=" + std::string(kShimFolder),
                               "SLABKIT_USB_SHIM_STATE=" + tablet.Folder(), "SLABKIT_SIMULATOR",
                               "TMPDIR=" + scratch_.Path()};
        return testing::RunProgram(program_ + "/slabkit-cli", args, scratch_.Path(), options);
    }

    testing::TempFolder scratch_;
    const std::string program_ = scratch_.Path() + "program";
};

TEST_F(LibusbBackendOnShim, ListsTheSimulatedBus) {
    struct Case {
        const char* mode;
        const char* tabletLine;
        const char* description;
        const char* state;
    };
    const Case cases[] = {
        {"loader", "  * 2207 290A NeedsDriver=no", "Description=Simulated tablet loader",
         "state: loader\ndevice path: usb:1-2\n"},
        {"noaccess", "  * 2207 0010 NeedsDriver=yes", "Description=-", "state: needs access\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ShimTablet tablet("device=USB\\VID_046D&PID_C52B&REV_1201\n");
        tablet.SetMode(c.mode);
        const testing::ProgramRun run = Cli(tablet, {"devices"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("USB devices: 2\n    046D C52B NeedsDriver=no"), std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find(std::string(c.tabletLine) + " DevInst="), std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("path=usb:1-2\n      HardwareId=USB\\VID_2207&PID_"),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find(c.description), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(c.state), std::string::npos) << run.out;
    }
}

TEST_F(LibusbBackendOnShim, FlashesAndResetsTheTablet) {
    ShimTablet tablet("format_polls=1\n");
    const firmware::FImageLayout layout = firmware::StandardLayout(300000, 4);
    const std::string image = scratch_.Path() + "rom.img";
    ASSERT_TRUE(firmware::WriteImageFile(image, layout));

    const testing::ProgramRun flash = Cli(tablet, {"flash", image});
    ASSERT_EQ(flash.exitCode, 0) << flash.err;
    for (const firmware::FExpectedWrite& write : firmware::ExpectedWrites(layout)) {
        for (uint32_t lba : write.lbas) {
            EXPECT_TRUE(tablet.Storage(lba, write.bytes.size()) ==
                        std::string(write.bytes.begin(), write.bytes.end()))
                << write.name << " at LBA " << lba;
        }
    }
    const std::string log = tablet.Read("loader.log");
    EXPECT_NE(log.find("FORMAT\n"), std::string::npos) << log;
    EXPECT_TRUE(log.ends_with("RESET\n")) << log;
    EXPECT_EQ(tablet.Read("mode"), "normal\n");

    tablet.SetMode("loader");
    const testing::ProgramRun reset = Cli(tablet, {"loader-reset"});
    ASSERT_EQ(reset.exitCode, 0) << reset.err;
    EXPECT_EQ(reset.out, "reset sent to the loader at usb:1-1\n");
    EXPECT_EQ(tablet.Read("mode"), "normal\n");
}

// Reviving through the libusb backend: slabkit-cli revive sends the boot ROM exactly what
// rkdeveloptool's db sends for the package's loader file, then flashes the package.
TEST_F(LibusbBackendOnShim, RevivesAMaskRomTabletSendingWhatRkdeveloptoolSends) {
    firmware::FImageLayout layout = firmware::StandardLayout(100000, 5);
    layout.boot->usb[0].delayMs = 20;
    const std::string image = scratch_.Path() + "rom.img";
    ASSERT_TRUE(firmware::WriteImageFile(image, layout));

    ShimTablet tablet("format_polls=1\n");
    tablet.SetMode("maskrom");
    const testing::ProgramRun revive = Cli(tablet, {"revive", image});
    ASSERT_EQ(revive.exitCode, 0) << revive.err;
    EXPECT_EQ(tablet.Read("bootrom.log"),
              "ENTRY 0x0471 6144 CRC_OK\nENTRY 0x0472 40960 CRC_OK\nLOADER_STARTED\n");
    for (const firmware::FExpectedWrite& write : firmware::ExpectedWrites(layout)) {
        for (uint32_t lba : write.lbas) {
            EXPECT_TRUE(tablet.Storage(lba, write.bytes.size()) ==
                        std::string(write.bytes.begin(), write.bytes.end()))
                << write.name << " at LBA " << lba;
        }
    }
    EXPECT_EQ(tablet.Read("mode"), "normal\n");

    if (!Installed(kRkdeveloptool)) return;
    const std::vector<uint8_t> file =
        firmware::BuildBootFile(*layout.boot, layout.seed, layout.chip);
    ShimTablet theirs;
    theirs.SetMode("maskrom");
    const testing::ProgramRun db =
        theirs.Tool(kRkdeveloptool,
                    {"db", theirs.Scratch("loader.bin", std::string(file.begin(), file.end()))});
    ASSERT_EQ(db.exitCode, 0) << db.out << db.err;
    EXPECT_EQ(tablet.Read("control.log"), theirs.Read("control.log"));
}

// A package laid out as vendors ship it (the loose partition images of rockdev/Image
// beside rockdev/update.img, the loader, the parameter file) is flashed by slabkit-cli,
// and the public tool that reads a real loader's partitions by the parameter's mtdparts
// finds there what the package holds: the parameter at sector 0 and at its last copy,
// the kernel at its mtdparts offset. Nothing is written anywhere else.
TEST_F(LibusbBackendOnShim, AVendorZipIsWrittenWhereThePublicToolsReadIt) {
    if (!Installed(kRkflashtool)) GTEST_SKIP() << "rkflashtool is not installed";
    ShimTablet tablet("format_polls=1\n");
    firmware::FImageLayout layout = firmware::StandardLayout(300000, 5);
    layout.md5Trailer = true;
    const std::string image = scratch_.Path() + "update.img";
    ASSERT_TRUE(firmware::WriteImageFile(image, layout));
    std::ifstream in(image, std::ios::binary);
    const std::string imageBytes{std::istreambuf_iterator<char>(in), {}};
    const std::string parameterText = firmware::ParameterTextOf(layout);
    const std::string zip = scratch_.Path() + "Slab7-4.0.4.zip";
    ASSERT_TRUE(testing::MakeZip(
        zip, {{"rockdev/", ""},
              {"rockdev/Image/", ""},
              {"rockdev/Image/kernel.img", "KRNL" + Pattern(40000, 3)},
              {"rockdev/Image/boot.img", "KRNL" + Pattern(65536, 4)},
              {"rockdev/Image/system.img", Pattern(300000, 5)},
              {"rockdev/Image/misc.img", std::string(49152, '\0')},
              {"rockdev/parameter", parameterText},
              {"rockdev/package-file", "parameter parameter\nkernel Image/kernel.img\n"},
              {"rockdev/update.img", imageBytes},
              {"RK29xxLoader(L)_V2.08.bin", "BOOT" + Pattern(9000, 6)}}));

    const testing::ProgramRun flash = Cli(tablet, {"flash", zip});
    ASSERT_EQ(flash.exitCode, 0) << flash.err;
    // What is not written is said, with why.
    EXPECT_NE(flash.err.find("not written: userdata"), std::string::npos) << flash.err;
    EXPECT_NE(flash.err.find("not written: backup (SELF)"), std::string::npos) << flash.err;
    EXPECT_NE(flash.err.find("not written: package-file (package-file): not a partition"),
              std::string::npos)
        << flash.err;

    // Exactly the expected blocks were written, each once (and read back once).
    std::vector<std::string> expectedWrites;
    for (const firmware::FExpectedWrite& write : firmware::ExpectedWrites(layout)) {
        for (uint32_t lba : write.lbas) {
            for (size_t offset = 0; offset < write.bytes.size(); offset += 16384) {
                char line[48];
                std::snprintf(line, sizeof line, "WRITE_LBA 0x%08X 32",
                              uint32_t(lba + offset / kSector));
                expectedWrites.push_back(line);
            }
            EXPECT_TRUE(tablet.Storage(lba, write.bytes.size()) ==
                        std::string(write.bytes.begin(), write.bytes.end()))
                << write.name << " at LBA " << lba;
        }
    }
    std::vector<std::string> writes;
    std::istringstream log(tablet.Read("loader.log"));
    for (std::string line; std::getline(log, line);) {
        if (line.rfind("WRITE_LBA", 0) == 0) writes.push_back(line);
    }
    std::sort(writes.begin(), writes.end());
    std::sort(expectedWrites.begin(), expectedWrites.end());
    EXPECT_EQ(writes, expectedWrites);

    // The loader tool's view of the same tablet.
    tablet.SetMode("loader");
    const testing::ProgramRun parameter = tablet.Tool(kRkflashtool, {"p"});
    ASSERT_EQ(parameter.exitCode, 0) << parameter.err;
    EXPECT_EQ(parameter.out, parameterText);
    const testing::ProgramRun lastCopy = tablet.Tool(kRkflashtool, {"r", "0x1C00", "32"});
    ASSERT_EQ(lastCopy.exitCode, 0) << lastCopy.err;
    EXPECT_EQ(lastCopy.out.substr(0, 12 + parameterText.size()).substr(8, parameterText.size()),
              parameterText);
    const std::string kernelFile = tablet.File("kernel.out");
    const testing::ProgramRun kernel = tablet.Tool(kRkflashtool, {"r", "kernel"}, "", kernelFile);
    ASSERT_EQ(kernel.exitCode, 0) << kernel.err;
    std::ifstream kernelIn(kernelFile, std::ios::binary);
    const std::string kernelBytes{std::istreambuf_iterator<char>(kernelIn), {}};
    for (const firmware::FExpectedWrite& write : firmware::ExpectedWrites(layout)) {
        if (write.name != "kernel") continue;
        ASSERT_GE(kernelBytes.size(), write.bytes.size());
        EXPECT_TRUE(kernelBytes.substr(0, write.bytes.size()) ==
                    std::string(write.bytes.begin(), write.bytes.end()));
        EXPECT_EQ(kernelBytes.substr(0, 4), "KRNL");
    }
}

}  // namespace
}  // namespace slabkit
