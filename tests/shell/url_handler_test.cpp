// The slabkit: link scheme: the portable program's desktop entry and its registration
// for the current user, checked with the desktop's own tools.
#include "shell/core/url_handler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "foundation/command_runner.h"
#include "support/read_file.h"
#include "support/temp_folder.h"

namespace slabkit {
namespace {

TEST(DesktopExecArgument, QuotesEveryCharacterTheExecKeyReserves) {
    const struct {
        std::string path, argument;
    } cases[] = {
        // Plain paths stay bare: xdg-open without a known desktop reads them verbatim.
        {"/opt/slabkit/bin/slabkit", "/opt/slabkit/bin/slabkit"},
        {"/tmp/照片/slabkit-1.0_b+c,d:e@f", "/tmp/照片/slabkit-1.0_b+c,d:e@f"},
        {"/home/ann/my builds/slabkit", R"("/home/ann/my builds/slabkit")"},
        {"/tmp/$HOME/`id`/\"q\"/slabkit", R"("/tmp/\$HOME/\`id\`/\"q\"/slabkit")"},
        {"/tmp/a\\b/slabkit", R"("/tmp/a\\\\b/slabkit")"},
        {"/tmp/100%u/slabkit", R"("/tmp/100%%u/slabkit")"},
        {"/tmp/照片 2/slabkit", R"("/tmp/照片 2/slabkit")"},
        {"/tmp/~a/#b/slabkit", R"("/tmp/~a/#b/slabkit")"},
        {"/tmp/a\nExec=evil/slabkit", ""},  // would add a line to the entry
    };
    for (const auto& c : cases) EXPECT_EQ(DesktopExecArgument(c.path), c.argument) << c.path;
    EXPECT_EQ(PortableUrlHandlerEntry("/tmp/a\rb"), "");
}

// Runs desktop-file-validate on `file`; its complaints, empty when valid.
std::string Validate(const std::string& file) {
    if (ResolveProgram("desktop-file-validate").find('/') == std::string::npos)
        return "desktop-file-validate is missing (Debian package desktop-file-utils)";
    return RunCommand(Command{"desktop-file-validate", file}, true);
}

class UrlHandlerRegistration : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("XDG_DATA_HOME", (home_.Path() + "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home_.Path() + "config").c_str(), 1);
        std::filesystem::create_directories(home_.Path() + "config");
    }
    void TearDown() override {
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CONFIG_HOME");
    }
    std::string DefaultHandler() {
        return RunCommand(Command{"xdg-mime", "query", "default", kUrlSchemeMimeType}, true);
    }
    testing::TempFolder home_;
};

TEST_F(UrlHandlerRegistration, PortableProgramWritesItsOwnValidEntryAndBecomesTheDefault) {
    FProgramFolders portable;
    portable.program = home_.Path() + "build $dir/bin/";
    const std::string program = portable.program + "slabkit";
    const FUrlHandlerRegistration result = RegisterUrlHandler(portable, program);
    ASSERT_TRUE(result.ok) << ::testing::PrintToString(result.lines);

    const std::string file = home_.Path() + "data/applications/" + kPortableDesktopEntry;
    const std::string entry = testing::ReadFile(file);
    EXPECT_NE(entry.find("\nExec=\"" + home_.Path() + "build \\$dir/bin/slabkit\" %u\n"),
              std::string::npos)
        << entry;
    EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/slabkit;\n"), std::string::npos);
    EXPECT_NE(entry.find("\nNoDisplay=true\n"), std::string::npos);  // a handler, not a menu item
    EXPECT_EQ(Validate(file), "");
    EXPECT_EQ(DefaultHandler(), std::string(kPortableDesktopEntry) + "\r\n");

    // Asking again replaces the entry (a moved build points the link at its new place).
    portable.program = home_.Path() + "moved/";
    ASSERT_TRUE(RegisterUrlHandler(portable, portable.program + "slabkit").ok);
    EXPECT_NE(testing::ReadFile(file).find("Exec=" + home_.Path() + "moved/slabkit %u"),
              std::string::npos);
}

TEST_F(UrlHandlerRegistration, InstalledProgramOnlyChoosesThePackagesEntry) {
    // The package's entry lives in a system data folder; here a stand-in one.
    const std::string system = home_.Path() + "system/";
    std::filesystem::create_directories(system + "applications");
    std::filesystem::copy_file(
        std::string(SLABKIT_SOURCE_DIR) + "/resources/desktop/org.slabkit.slabkit.desktop",
        system + "applications/" + kInstalledDesktopEntry);
    setenv("XDG_DATA_DIRS", system.c_str(), 1);
    FProgramFolders installed;
    installed.installed = true;
    const FUrlHandlerRegistration result = RegisterUrlHandler(installed, "/usr/bin/slabkit");
    unsetenv("XDG_DATA_DIRS");
    EXPECT_TRUE(result.ok) << ::testing::PrintToString(result.lines);
    EXPECT_FALSE(std::filesystem::exists(home_.Path() + "data/applications"));
    setenv("XDG_DATA_DIRS", system.c_str(), 1);
    EXPECT_EQ(DefaultHandler(), std::string(kInstalledDesktopEntry) + "\r\n");
    unsetenv("XDG_DATA_DIRS");
}

}  // namespace
}  // namespace slabkit
