// Package unpacking on libarchive: ZIP made at test time, RAR 4 and 5 fixtures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "archive_support.h"
#include "flash/decompress.h"
#include "flash_test_support.h"

namespace slabkit {
namespace {

namespace fs = std::filesystem;
using testing::FixturePath;
using testing::MakeZip;
using testing::ReadBytes;
using testing::TempDir;
using testing::ZipItem;

std::string ImageBytes(const firmware::FImageSpec& spec, const TempDir& dir) {
    std::string path = dir / "expected.img";
    EXPECT_TRUE(firmware::WriteImageFile(path, spec));
    std::vector<uint8_t> bytes = ReadBytes(path);
    fs::remove(path);
    return std::string(bytes.begin(), bytes.end());
}

std::string Unpack(const std::string& archive, const std::string& type, const std::string& dest,
                   bool* failed = nullptr) {
    TDecompress job;
    job.ArchiveFile = archive;
    job.DestFolder = dest;
    std::string result = job.Unpack(type);
    if (failed) *failed = job.Failed;
    return result;
}

std::string FileText(const std::string& path) {
    std::vector<uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST(Decompress, ZipExtractsOnlyTheFirstImageInStoredOrder) {
    struct Case {
        const char* what;
        std::vector<ZipItem> items;
        std::string expectedName;  // empty: no image
        std::string expectedContent;
    };
    const Case cases[] = {
        {"image at the root", {{"readme.txt", "r"}, {"update.img", "IMG1"}}, "update.img", "IMG1"},
        {"image in a sub-folder", {{"rom/", ""}, {"rom/update.img", "IMG2"}}, "rom/update.img", "IMG2"},
        {"upper-case extension", {{"UPDATE.IMG", "IMG3"}}, "UPDATE.IMG", "IMG3"},
        {"two images: the first", {{"a/first.img", "ONE"}, {"second.img", "TWO"}}, "a/first.img", "ONE"},
        {"no image", {{"readme.txt", "r"}, {"img", "x"}, {"x.img.txt", "y"}}, "", ""},
        {"climbing and absolute names never count",
         {{"../escape.img", "BAD"}, {"a/../../escape2.img", "BAD"}, {"/abs.img", "BAD"}, {"ok/good.img", "GOOD"}},
         "ok/good.img", "GOOD"},
        {"a link named .img is not an image", {{"link.img", "/etc/passwd", true}, {"real.img", "R"}}, "real.img",
         "R"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ASSERT_TRUE(MakeZip(dir / "p.zip", c.items)) << c.what;
        std::string dest = dir / "out/GUID";
        bool failed = true;
        std::string result = Unpack(dir / "p.zip", ".zip", dest, &failed);
        EXPECT_FALSE(failed) << c.what;
        if (c.expectedName.empty()) {
            EXPECT_EQ(result, "") << c.what;
            EXPECT_FALSE(fs::exists(dest)) << c.what;
            continue;
        }
        EXPECT_EQ(result, dest + "/" + c.expectedName) << c.what;
        EXPECT_EQ(FileText(result), c.expectedContent) << c.what;
        // Nothing but the one item was written, and nothing outside the folder.
        size_t files = 0;
        for (const auto& e : fs::recursive_directory_iterator(dir.Path())) files += e.is_regular_file();
        EXPECT_EQ(files, 2u) << c.what;  // the package and the image
        EXPECT_FALSE(fs::exists(dir / "out/escape.img")) << c.what;
        EXPECT_FALSE(fs::exists("/abs.img")) << c.what;
    }
}

TEST(Decompress, RarFourAndFiveFixtures) {
    TempDir dir;
    std::string image = ImageBytes(testing::FixtureImageSpec(), dir);
    struct Case {
        const char* fixture;
        std::string expectedName;
    };
    const Case cases[] = {
        {"package_rar4.rar", "rom/update.img"},
        {"package_rar5.rar", "firmware/UPDATE.IMG"},
        {"escape_rar4.rar", "good.img"},
        {"noimage_rar5.rar", ""},
    };
    for (const Case& c : cases) {
        std::string dest = dir / (std::string("x-") + c.fixture);
        std::string result = Unpack(FixturePath(c.fixture), ".rar", dest);
        if (c.expectedName.empty()) {
            EXPECT_EQ(result, "") << c.fixture;
            continue;
        }
        EXPECT_EQ(result, dest + "/" + c.expectedName) << c.fixture;
        EXPECT_TRUE(FileText(result) == image) << c.fixture;
    }
    EXPECT_FALSE(fs::exists(dir / "escape.img"));
    EXPECT_FALSE(fs::exists(dir / "x-package_rar5.rar/other/second.img"));
}

TEST(Decompress, UnreadableOrMismatchedPackagesGiveNoImage) {
    TempDir dir;
    ASSERT_TRUE(MakeZip(dir / "p.zip", {{"update.img", "IMG"}}));
    EXPECT_EQ(Unpack(dir / "p.zip", ".7z", dir / "a"), "");
    EXPECT_EQ(Unpack(dir / "p.zip", ".rar", dir / "b"), "");
    EXPECT_EQ(Unpack(FixturePath("package_rar4.rar"), ".zip", dir / "c"), "");
    EXPECT_EQ(Unpack(dir / "missing.zip", ".zip", dir / "d"), "");
}

TEST(Decompress, DamagedImageDataFailsTheUnpack) {
    TempDir dir;
    std::string content(200000, 'x');
    for (size_t i = 0; i < content.size(); ++i) content[i] = char(i * 7919 % 251);
    ASSERT_TRUE(MakeZip(dir / "p.zip", {{"update.img", content}}, /*deflate=*/false));
    // Flip a byte inside the stored data: the entry's checksum no longer matches.
    std::vector<uint8_t> bytes = ReadBytes(dir / "p.zip");
    bytes[1000] ^= 0xFF;
    testing::WriteBytes(dir / "bad.zip", std::string(bytes.begin(), bytes.end()));
    bool failed = false;
    std::string result = Unpack(dir / "bad.zip", ".zip", dir / "out", &failed);
    EXPECT_TRUE(failed);

    // A package cut short inside the image.
    bytes = ReadBytes(dir / "p.zip");
    testing::WriteBytes(dir / "cut.zip", std::string(bytes.begin(), bytes.begin() + 50000));
    Unpack(dir / "cut.zip", ".zip", dir / "out2", &failed);
    EXPECT_TRUE(failed);
}

TEST(Decompress, UnpackPackageUsesAFreshGuidFolderUnderTheTemporaryFolder) {
    TempDir dir;
    const char* oldTmp = std::getenv("TMPDIR");
    std::string saved = oldTmp ? oldTmp : "";
    setenv("TMPDIR", dir.Path().c_str(), 1);
    ASSERT_TRUE(MakeZip(dir / "p.zip", {{"rom/update.img", "IMG"}}));
    std::string first = dir / "p.zip";
    std::string second = first;
    EXPECT_TRUE(UnpackPackage(first, ".zip"));
    EXPECT_TRUE(UnpackPackage(second, ".zip"));
    if (oldTmp) setenv("TMPDIR", saved.c_str(), 1); else unsetenv("TMPDIR");

    std::regex shape(std::regex_replace(dir.Path(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                     "/Tovix/[0-9A-F]{32}/rom/update\\.img");
    EXPECT_TRUE(std::regex_match(first, shape)) << first;
    EXPECT_TRUE(std::regex_match(second, shape)) << second;
    EXPECT_NE(first, second);
    EXPECT_EQ(FileText(first), "IMG");

    std::string none = dir / "p.zip";
    EXPECT_TRUE(UnpackPackage(none, ".7z"));  // no image is no error: the type check reports it
    EXPECT_EQ(none, "");
}

TEST(Decompress, GuidsAreThirtyTwoUpperHexDigits) {
    std::string a = NewGuidText();
    EXPECT_TRUE(std::regex_match(a, std::regex("[0-9A-F]{32}")));
    EXPECT_NE(a, NewGuidText());
}

}  // namespace
}  // namespace slabkit
