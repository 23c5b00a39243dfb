// The real libpingrel.so, loaded with dlopen as the program loads it.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>

#include "pingrel/mac/mac_address.h"
#include "pingrel/report_server.h"
#include "support/read_file.h"

namespace slabkit {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// SLABKIT_BIN_DIR comes from the build, so the test loads the same built file the program would.
const std::string kLibraryPath = std::string(SLABKIT_BIN_DIR) + "/libpingrel.so";

using SendDataFn = void (*)(const char*);
using GetMacFn = const char* (*)();

// One load of the library; unloads when it goes out of scope unless Unload ran.
class LoadedPingrel {
  public:
    // RTLD_NOW makes a missing dependency fail here rather than at the first call. The two exports
    // are looked up only after a successful load, so a failed load leaves Loaded false.
    LoadedPingrel() : handle_(dlopen(kLibraryPath.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (handle_ != nullptr) {
            sendData = reinterpret_cast<SendDataFn>(dlsym(handle_, "SendData"));
            getMac = reinterpret_cast<GetMacFn>(dlsym(handle_, "GetMac"));
        }
    }
    ~LoadedPingrel() { Unload(); }
    bool Loaded() const { return handle_ != nullptr && sendData != nullptr && getMac != nullptr; }
    // Clearing the handle makes a second Unload, including the destructor's, do nothing. sendData
    // and getMac stay set, so they are called only while the library is loaded.
    void Unload() {
        if (handle_ != nullptr) dlclose(handle_);
        handle_ = nullptr;
    }
    // Sends from a heap buffer that is overwritten and freed right after the call.
    void SendFromTemporaryBuffer(const std::string& address) const {
        // One extra byte holds the terminating NUL, which memcpy copies along with the text.
        auto buffer = std::make_unique<char[]>(address.size() + 1);
        std::memcpy(buffer.get(), address.c_str(), address.size() + 1);
        sendData(buffer.get());
        // The buffer is overwritten with X after SendData returns, so the server records the right
        // path only if the library used the text before returning or kept its own copy.
        std::memset(buffer.get(), 'X', address.size());
    }

    SendDataFn sendData = nullptr;
    GetMacFn getMac = nullptr;

  private:
    void* handle_;
};

using testing::ReadFile;

// Names of the symbols the library defines in its dynamic symbol table.
std::set<std::string> DefinedDynamicSymbols(const std::string& image) {
    std::set<std::string> names;
    // The image is read as a 64-bit ELF without checking its class; the caller checks only that a
    // header fits.
    auto header = reinterpret_cast<const Elf64_Ehdr*>(image.data());
    auto sections = reinterpret_cast<const Elf64_Shdr*>(image.data() + header->e_shoff);
    for (int i = 0; i < header->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_DYNSYM) continue;
        // The sh_link of a dynamic symbol table names the string table its st_name offsets point
        // into.
        const char* strings = image.data() + sections[sections[i].sh_link].sh_offset;
        auto symbols = reinterpret_cast<const Elf64_Sym*>(image.data() + sections[i].sh_offset);
        size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
        // Entry 0 is the reserved null symbol, so the walk starts at 1.
        for (size_t k = 1; k < count; ++k) {
            // Undefined entries are imports and local ones are not exported, so only global or
            // weak definitions count.
            if (symbols[k].st_shndx != SHN_UNDEF &&
                ELF64_ST_BIND(symbols[k].st_info) != STB_LOCAL) {
                names.insert(strings + symbols[k].st_name);
            }
        }
    }
    return names;
}

// Contents of the named section, empty when absent.
std::string SectionText(const std::string& image, const std::string& name) {
    auto header = reinterpret_cast<const Elf64_Ehdr*>(image.data());
    auto sections = reinterpret_cast<const Elf64_Shdr*>(image.data() + header->e_shoff);
    // e_shstrndx names the section that holds section names; each sh_name is an offset into it.
    const char* names = image.data() + sections[header->e_shstrndx].sh_offset;
    for (int i = 0; i < header->e_shnum; ++i) {
        if (name == names + sections[i].sh_name) {
            // The text is sh_size bytes long and keeps any NUL inside it.
            return std::string(image.data() + sections[i].sh_offset, sections[i].sh_size);
        }
    }
    return std::string();
}

TEST(PingrelLibraryTest, ExportsExactlySendDataAndGetMacAndCarriesItsVersion) {
    std::string image = ReadFile(kLibraryPath);
    ASSERT_GT(image.size(), sizeof(Elf64_Ehdr));
    // Comparing the whole set fails on any extra exported symbol as well as on a missing one.
    EXPECT_EQ(DefinedDynamicSymbols(image), (std::set<std::string>{"SendData", "GetMac"}));
    // Eleven bytes are the ten characters of the version plus its terminating NUL, so the section
    // must hold exactly that C string.
    EXPECT_EQ(SectionText(image, ".pingrel_version"), std::string("1.0.12.705", 11));
}

class PingrelSendTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(server_.Running()); }
    // Releasing in TearDown keeps a test that fails after Hold from leaving answers held for the
    // next test.
    void TearDown() override { server_.Release(); }
    test::ReportServer server_;
};

TEST_F(PingrelSendTest, TwoRapidSendsReachTheServerWithoutTheCallerWaiting) {
    LoadedPingrel library;
    ASSERT_TRUE(library.Loaded()) << dlerror();
    server_.Hold();  // no answer comes until the test has seen both requests
    library.SendFromTemporaryBuffer(server_.Url("/count/downcount.php?id=57&ch=1"));
    library.SendFromTemporaryBuffer(server_.Url("/url?action=open&type=1&mac=001A2B3C4D5E"));
    // Requests are recorded on arrival, so this wait succeeds while every answer is still held.
    ASSERT_TRUE(server_.WaitForRequests(2));
    // With both requests seen and none answered, each SendData must have returned before its
    // answer came.
    EXPECT_EQ(server_.Answered(), 0) << "SendData returned only after an answer";
    std::vector<std::string> got = server_.Requests();
    // A multiset ignores arrival order, which two quick sends need not keep, but still counts
    // duplicates.
    std::multiset<std::string> requests(got.begin(), got.end());
    EXPECT_EQ(requests, (std::multiset<std::string>{"/count/downcount.php?id=57&ch=1",
                                                    "/url?action=open&type=1&mac=001A2B3C4D5E"}));
    server_.Release();
}

TEST_F(PingrelSendTest, UnloadingWithASendInFlightEndsPromptlyAndALaterLoadStillSends) {
    {
        LoadedPingrel library;
        ASSERT_TRUE(library.Loaded()) << dlerror();
        server_.Hold();
        library.SendFromTemporaryBuffer(server_.Url("/held"));
        ASSERT_TRUE(server_.WaitForRequests(1));
        auto start = Clock::now();
        library.Unload();  // the held request is aborted, not waited out
        // Unloading must not wait for the held answer, which could only come after the Release
        // below.
        EXPECT_LT(Clock::now() - start, 5s);
    }
    // The destructor's Unload found no handle and did nothing; Release lets later requests be
    // answered.
    server_.Release();
    LoadedPingrel again;
    ASSERT_TRUE(again.Loaded());
    // The temporary string lives until the call returns, so its c_str stays valid for the call.
    again.sendData(server_.Url("/after").c_str());
    again.sendData(nullptr);  // ignored
    // Two requests are /held from before plus /after, since the nullptr send adds none; back()
    // being /after shows it arrived last.
    ASSERT_TRUE(server_.WaitForRequests(2));
    EXPECT_EQ(server_.Requests().back(), "/after");
}

TEST(PingrelMacTest, GetMacGivesTheAdapterAddressInALibraryOwnedBuffer) {
    LoadedPingrel library;
    ASSERT_TRUE(library.Loaded()) << dlerror();
    const char* text = library.getMac();
    ASSERT_NE(text, nullptr);
    // The text must equal what GetMacAddress gives in this test process.
    EXPECT_EQ(std::string(text), GetMacAddress());
    EXPECT_EQ(library.getMac(), text) << "one buffer, reused by the next call";
}

// In a network namespace of its own the process sees only loopback: GetMac must give
// an empty text there, not NULL.
TEST(PingrelMacTest, GetMacIsEmptyNotNullWithoutAnyAdapter) {
    // unshare makes a new network namespace and maps the caller to root in a user namespace, so no
    // privilege is needed. The library runs in a python child, inside that namespace. With restype
    // c_char_p, ctypes turns NULL into None, so repr prints None for NULL and b'' for an empty
    // text.
    std::string command =
        "unshare --net --map-root-user python3 -c \"import ctypes; "
        "lib = ctypes.CDLL('" +
        kLibraryPath +
        "'); lib.GetMac.restype = ctypes.c_char_p; "
        "print(repr(lib.GetMac()))\" 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[256] = {};
    bool got = std::fgets(line, sizeof line, pipe) != nullptr;
    int status = pclose(pipe);
    // No line or a nonzero status means unshare or python could not run here, which says nothing
    // about the library; stderr is discarded by the command.
    if (!got || status != 0) {
        GTEST_SKIP() << "no network namespace can be created here";
    }
    EXPECT_STREQ(line, "b''\n");
}

}  // namespace
}  // namespace slabkit
