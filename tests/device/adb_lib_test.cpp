/*
 * Tests the parsing of adb text output and the TADBLib wrapper around it. The free functions read
 * "adb devices" output into a serial, a device count, an unusable device or a chosen tablet
 * serial, split lines and find values in /proc/cpuinfo text. TADBLib is built from a command
 * runner and, optionally, a supplier of the USB device list. FakeAdb acts as that runner: it
 * answers exact command lines from a map and records every line, so tests can check both results
 * and the commands run. The call counts show that each property read runs "adb devices" first and
 * then one "adb -s SERIAL shell ..." line.
 */
#include "device/adb_lib.h"

#include <gtest/gtest.h>

#include <map>

namespace slabkit {
namespace {

// Heading exactly as adb prints it, with a trailing blank and CR LF; most cases append device
// lines to it.
const char* const kHeading = "List of devices attached \r\n";

// The same text goes to both functions. Per these cases, the serial must be letters and digits
// only and the state "device" in any case. The first line is always skipped, and either a tab or a
// blank separates the serial from the state.
TEST(AdbDeviceList, SerialAndCount) {
    struct Case {
        const char* name;
        std::string output;
        std::string serial;
        int count;
    };
    // "bare word ends the search" shows the two functions can disagree: the serial search stops at
    // a line with no separator, while the count still reaches "abc\tdevice" and gives 1.
    const std::vector<Case> cases = {
        {"nothing printed", "", "", 0},
        {"heading only", kHeading, "", 0},
        {"heading and blank line", std::string(kHeading) + "\r\n", "", 0},
        {"one tablet", std::string(kHeading) + "0123456789ABCDEF\tdevice\r\n\r\n",
         "0123456789ABCDEF", 1},
        {"two tablets", std::string(kHeading) + "abc123\tdevice\r\nDEF456\tdevice\r\n", "abc123",
         2},
        {"offline tablet", std::string(kHeading) + "abc123\toffline\r\n", "", 0},
        {"offline, then one in device state",
         std::string(kHeading) + "abc123\toffline\r\nxyz\tdevice\r\n", "xyz", 1},
        {"serial with other characters", std::string(kHeading) + "emulator-5554\tdevice\r\n", "",
         0},
        {"network serial", std::string(kHeading) + "192.168.1.5:5555\tdevice\r\n", "", 0},
        {"upper-case state", std::string(kHeading) + "abc\tDEVICE\r\n", "abc", 1},
        {"bare word ends the search", std::string(kHeading) + "device\r\nabc\tdevice\r\n", "", 1},
        {"serial on the heading line is not read", "abc\tdevice\r\n", "", 0},
        {"LF only, no final line end", "List\nabc device", "abc", 1},
        {"unauthorized", std::string(kHeading) + "abc\tunauthorized\r\n", "", 0},
    };
    for (const Case& c : cases) {
        // Streaming the case name labels a failure with the case it came from.
        EXPECT_EQ(SerialOfDeviceList(c.output), c.serial) << c.name;
        EXPECT_EQ(CountOfDeviceList(c.output), c.count) << c.name;
    }
}

// UnusableDeviceOfList names the first listed device whose state is not "device". Daemon start-up
// lines before the heading are passed over. Output with no device line gives empty fields.
TEST(AdbDeviceList, NamesATabletAdbCannotUse) {
    struct Case {
        const char* output;
        const char* serial;
        const char* state;
    };
    // The "no permissions" case shows the state stops before the blank and parenthesis that follow
    // it. "GOOD device" is skipped, so "BAD recovery" is reported.
    const Case cases[] = {
        {"List of devices attached \r\n20120611RK29A0B1\tdevice\r\n\r\n", "", ""},
        {"List of devices attached \r\n\r\n", "", ""},
        {"List of devices attached \r\nABC123\toffline\r\n", "ABC123", "offline"},
        {"* daemon not running; starting now at tcp:5037\n* daemon started successfully\n"
         "List of devices attached\nABC123\tunauthorized\n",
         "ABC123", "unauthorized"},
        {"List of devices attached\n0123\tno permissions (user in plugdev group; are your udev "
         "rules wrong?); "
         "see [http://developer.android.com/tools/device.html]\n",
         "0123", "no permissions"},
        {"List of devices attached\nGOOD\tdevice\nBAD\trecovery\n", "BAD", "recovery"},
        {"error: cannot connect to daemon\n", "", ""},
    };
    for (const Case& c : cases) {
        const FUnusableDevice device = UnusableDeviceOfList(c.output);
        EXPECT_EQ(device.serial, c.serial) << c.output;
        EXPECT_EQ(device.state, c.state) << c.output;
    }
}

// CR LF, a lone LF and a lone CR each end a line, so "\r\r" yields one empty line. A final line
// end adds no empty entry, and empty input gives no lines at all.
TEST(AdbDeviceList, SplitsEveryKindOfLineEnd) {
    const std::vector<std::string> expected = {"a", "b", "c", "", "d"};
    EXPECT_EQ(SplitAdbLines("a\r\nb\nc\r\rd"), expected);
    EXPECT_EQ(SplitAdbLines("x\r\n"), std::vector<std::string>{"x"});
    EXPECT_TRUE(SplitAdbLines("").empty());
}

// FindCpuInfoValue only looks for the key from index 19 onward. On failure it leaves the output
// string as it was.
TEST(CpuInfo, SearchStartsAtCharacterTwenty) {
    std::string value = "kept";
    // A first line of 17 characters puts the key at character 20: found.
    EXPECT_TRUE(FindCpuInfoValue("Processor : ARMv7\r\nBogoMIPS\t: 798.92\r\n", "BogoMIPS", value));
    EXPECT_EQ(value, "798.92");
    // One character less, and the key starts at character 19: not found.
    value = "kept";
    // Dropping the blank puts the key at index 18, so a search starting at 19 misses it even
    // though the key is in the text.
    EXPECT_FALSE(FindCpuInfoValue("Processor: ARMv7\r\nBogoMIPS\t: 798.92\r\n", "BogoMIPS", value));
    EXPECT_EQ(value, "kept");
    // The key starts within the first 19 characters: never found.
    value = "kept";
    EXPECT_FALSE(FindCpuInfoValue("x\r\nBogoMIPS : 1.0\r\nmore text here", "BogoMIPS", value));
    EXPECT_EQ(value, "kept");
    // Key at index 19 (character 20) is found.
    EXPECT_TRUE(FindCpuInfoValue(std::string(19, 'z') + "BogoMIPS: 5\r\n", "BogoMIPS", value));
    EXPECT_EQ(value, "5");
}

// Each text has the key past index 19 but lacks a colon, a CR, a value, or the exact case of the
// key; all of them must fail and leave "kept" untouched.
TEST(CpuInfo, MissingPiecesLeaveTheOutputAlone) {
    const std::string head(30, '-');
    const std::vector<std::string> texts = {
        head + "Hardware without colon\r\n",
        head + "Hardware : no line end",
        head + "Hardware :\r\n",  // nothing between colon and CR
        head + "hardware : lower-case key\r\n",
        "",
    };
    for (const std::string& text : texts) {
        std::string value = "kept";
        EXPECT_FALSE(FindCpuInfoValue(text, "Hardware", value)) << text;
        EXPECT_EQ(value, "kept") << text;
    }
    std::string value;
    // A value of only blanks and tabs still succeeds and trims to empty, unlike the case above
    // with nothing at all between the colon and the CR.
    EXPECT_TRUE(FindCpuInfoValue(head + "Hardware : \t \r\n", "Hardware", value));
    EXPECT_EQ(value, "") << "blanks up to the CR trim to an empty value";
}

// Answers adb command lines from a table and records them.
struct FakeAdb {
    // Keyed by the whole command line, so a line must match character for character to get an
    // answer.
    std::map<std::string, std::string> answers;
    // Every line run, in order, including ones with no answer.
    std::vector<std::string> calls;
    AdbCommandRunner Runner() {
        // The runner captures this, so the FakeAdb must outlive every TADBLib built from it.
        return [this](const std::string& line) {
            calls.push_back(line);
            auto found = answers.find(line);
            // An unknown line yields empty output, which the code under test reads as no device or
            // an empty property.
            return found == answers.end() ? std::string() : found->second;
        };
    }
};

TEST(TADBLib, PropertiesAskTheFirstDeviceAndAreTrimmed) {
    FakeAdb adb;
    adb.answers["adb devices"] = std::string(kHeading) + "SER1\tdevice\r\nSER2\tdevice\r\n";
    // Blanks and CR LF around the value are trimmed; the non-ASCII bytes in the middle are kept
    // unchanged.
    adb.answers["adb -s SER1 shell getprop ro.product.model"] = " \xe5\xb9\xb3\xe6\x9d\xbf X1 \r\n";
    adb.answers["adb -s SER1 shell getprop ro.build.version.release"] = "4.0.4\r\n";
    adb.answers["adb -s SER1 shell getprop ro.build.display.id"] = "\r\n";
    adb.answers["adb -s SER1 shell cat /proc/version"] = "Linux version 2.6.32.27\r\n";
    adb.answers["adb -s SER1 shell getprop ro.product.version"] = "1.2\r\n";
    adb.answers["adb -s SER1 shell getprop ro.build.date.utc"] = "1325376000\r\n";
    // An empty USB list cannot tell SER1 from SER2, so reads go to SER1, the first listed.
    TADBLib lib(adb.Runner(), [] { return TUSBDeviceList{}; });  // no serial to tell them apart
    EXPECT_EQ(lib.GetProductModel(), "\xe5\xb9\xb3\xe6\x9d\xbf X1");
    EXPECT_EQ(lib.GetAndroidVersion(), "4.0.4");
    EXPECT_EQ(lib.GetBuildDisplayId(), "") << "an undefined property";
    EXPECT_EQ(lib.GetKernelVersion(), "Linux version 2.6.32.27");
    EXPECT_EQ(lib.GetProductVersion(), "1.2");
    EXPECT_EQ(lib.GetBuildDateUtc(), "1325376000");
    // Six properties at two runs each: "adb devices" and then the property command.
    EXPECT_EQ(adb.calls.size(), 12u) << "two adb runs per property";
    // CountDevices is static and uses only the runner it is given.
    EXPECT_EQ(TADBLib::CountDevices(adb.Runner()), 2);
}

// Builds a USB record in which only vendor, product and serial vary; BcdUsb is the same fixed
// value for every record.
TUSBDeviceInfoData UsbRecord(const char* vid, const char* pid, const char* serial) {
    TUSBDeviceInfoData record;
    record.VID = vid;
    record.PID = pid;
    record.BcdUsb = 0x0200;
    record.SerialNumber = serial;
    return record;
}

// Which of adb's devices is the tablet: the one whose serial a tablet in Android shows on
// USB; the only one when USB tells nothing; nobody when it cannot be told.
TEST(AdbDeviceList, WhichDeviceIsTheTablet) {
    const std::string twoListed = std::string(kHeading) + "PHONE1\tdevice\r\nTAB1\tdevice\r\n";
    const TUSBDeviceInfoData tablet = UsbRecord("2207", "0010", "TAB1");
    const TUSBDeviceInfoData phone = UsbRecord("18d1", "4ee2", "PHONE1");
    struct Case {
        const char* name;
        std::string adb;
        TUSBDeviceList usb;
        std::string serial;
    };
    // A single listed device is taken when USB gives nothing. Beyond that, a serial is chosen only
    // when exactly one USB record counts as the tablet and it shows a serial that adb lists in
    // "device" state. No serial, two tablet records, or a tablet listed offline all leave the
    // serial empty.
    const Case cases[] = {
        {"nothing listed", kHeading, {tablet}, ""},
        {"the one listed, USB tells nothing",
         std::string(kHeading) + "TAB1\tdevice\r\n",
         {},
         "TAB1"},
        {"the one listed is the tablet on USB",
         std::string(kHeading) + "TAB1\tdevice\r\n",
         {phone, tablet},
         "TAB1"},
        {"the one listed is not the tablet on USB",
         std::string(kHeading) + "PHONE1\tdevice\r\n",
         {tablet, phone},
         ""},
        {"a phone and the tablet", twoListed, {tablet, phone}, "TAB1"},
        {"a phone and the tablet, USB tells nothing", twoListed, {}, ""},
        {"the tablet shows no serial", twoListed, {UsbRecord("2207", "0010", ""), phone}, ""},
        {"two tablets", twoListed, {tablet, UsbRecord("0bb4", "0c02", "PHONE1")}, ""},
        {"the tablet in its boot ROM beside a phone",
         std::string(kHeading) + "PHONE1\tdevice\r\n",
         {UsbRecord("2207", "290a", ""), phone},
         ""},
        {"the tablet offline beside a phone",
         std::string(kHeading) + "PHONE1\tdevice\r\nTAB1\toffline\r\n",
         {tablet, phone},
         ""},
    };
    for (const Case& c : cases) {
        const FTabletSerial chosen = ChooseTabletSerial(c.adb, c.usb);
        EXPECT_EQ(chosen.serial, c.serial) << c.name;
        // The reason text must be empty exactly when a serial was chosen, and it is printed on
        // failure to show why none was.
        EXPECT_EQ(chosen.why.empty(), !c.serial.empty()) << c.name << ": " << chosen.why;
    }
}

TEST(TADBLib, ATabletBesideAPhoneIsAskedByItsSerial) {
    FakeAdb adb;
    adb.answers["adb devices"] = std::string(kHeading) + "PHONE1\tdevice\r\nTAB1\tdevice\r\n";
    adb.answers["adb -s TAB1 shell getprop ro.product.model"] = "MID-7\r\n";
    adb.answers["adb -s PHONE1 shell getprop ro.product.model"] = "Phone\r\n";
    TUSBDeviceList usb = {UsbRecord("18d1", "4ee2", "PHONE1"), UsbRecord("2207", "0010", "TAB1")};
    // The lambda holds its own copy of the list, so it stays valid after this scope's use.
    TADBLib known(adb.Runner(), [usb] { return usb; });
    // With USB naming TAB1, the model comes from TAB1 and not from the first listed PHONE1.
    EXPECT_EQ(known.GetProductModel(), "MID-7");
    EXPECT_EQ(known.GetTabletSerial(), "TAB1");
    // Nothing tells them apart: reads take the first listed; a command that changes the
    // tablet gets no serial.
    TADBLib unknown(adb.Runner(), [] { return TUSBDeviceList{}; });
    // GetDeviceSerial falls back to the first listed device, while GetTabletSerial refuses to
    // guess.
    EXPECT_EQ(unknown.GetDeviceSerial(), "PHONE1");
    EXPECT_EQ(unknown.GetTabletSerial(), "");
}

// Each of the three calls runs "adb devices", sees no device and stops, which gives three
// identical lines. The cpuinfo outputs keep their old values.
TEST(TADBLib, NoDeviceAsksNothingMore) {
    FakeAdb adb;
    adb.answers["adb devices"] = kHeading;
    // The one-argument constructor: only the runner, no USB list.
    TADBLib lib(adb.Runner());
    EXPECT_FALSE(lib.IsDeviceConnected());
    EXPECT_EQ(lib.GetProductModel(), "");
    std::string hardware = "old hw", bogoMips = "old mips";
    lib.GetCpuInfo(hardware, bogoMips);
    EXPECT_EQ(hardware, "old hw");
    EXPECT_EQ(bogoMips, "old mips");
    EXPECT_EQ(adb.calls, std::vector<std::string>(3, "adb devices"));
}

TEST(TADBLib, CpuInfoTakesTheFirstBogoMipsAfterTheStart) {
    FakeAdb adb;
    adb.answers["adb devices"] = std::string(kHeading) + "S\tdevice\r\n";
    // The first line is longer than 19 characters, so the search starts inside it. It still
    // reaches the first "BogoMIPS" line before the second, and the key match is case-sensitive, so
    // "processor" lines are not mistaken for "Processor".
    adb.answers["adb -s S shell cat /proc/cpuinfo"] =
        "Processor\t: ARMv7 Processor rev 2 (v7l)\r\n"
        "processor\t: 0\r\nBogoMIPS\t: 1592.52\r\n"
        "processor\t: 1\r\nBogoMIPS\t: 1599.07\r\n"
        "Hardware\t: RK29board\r\nRevision\t: 0000\r\n";
    TADBLib lib(adb.Runner());
    std::string hardware, bogoMips;
    lib.GetCpuInfo(hardware, bogoMips);
    EXPECT_EQ(hardware, "RK29board");
    EXPECT_EQ(bogoMips, "1592.52");
}

}  // namespace
}  // namespace slabkit

namespace slabkit {
namespace {

// Whatever the tablet sends: bytes that are not text, very long lines, no line end.
TEST(AdbOutputFromTheTablet, ArbitraryBytesAndLongLines) {
    const std::string longSerial(200000, 'a');
    // A 200000-character serial with no line end is still accepted; adding "!" makes the same line
    // invalid.
    EXPECT_EQ(SerialOfDeviceList(std::string(kHeading) + longSerial + "\tdevice"), longSerial);
    EXPECT_EQ(SerialOfDeviceList(std::string(kHeading) + longSerial + "!\tdevice\r\n"), "");
    // A line of 0xff bytes holds no device, so the count is 0.
    EXPECT_EQ(CountOfDeviceList(std::string(kHeading) + std::string(200000, '\xff') + "\r\n"), 0);

    std::string value = "kept";
    // The 40 control bytes put the key well past index 19, and the value has no CR yet.
    const std::string binary = std::string(40, '\x01') + "Hardware :\xff\xfe\x80 board\x7f";
    EXPECT_FALSE(FindCpuInfoValue(binary, "Hardware", value)) << "no line end";
    EXPECT_EQ(value, "kept");
    EXPECT_TRUE(FindCpuInfoValue(binary + "\r", "Hardware", value));
    // Once a CR is added the value is returned byte for byte, including the high bytes and the
    // trailing 0x7f.
    EXPECT_EQ(value, "\xff\xfe\x80 board\x7f");

    FakeAdb adb;
    // Device output with no final line end still lists S.
    adb.answers["adb devices"] = std::string(kHeading) + "S\tdevice";
    adb.answers["adb -s S shell getprop ro.product.model"] = "\x01\xc0\xff model \x1b";
    // Property trimming drops the control bytes 0x01 and 0x1b and the blanks at both ends but
    // keeps the high bytes.
    EXPECT_EQ(TADBLib(adb.Runner()).GetProductModel(), "\xc0\xff model");
}

}  // namespace
}  // namespace slabkit
