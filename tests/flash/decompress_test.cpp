// Package unpacking on libarchive: ZIP made at test time, RAR 4 and 5 fixtures.
#include "flash/decompress.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>

#include "archive_support.h"
#include "flash/scratch_folder.h"
#include "flash_test_support.h"

namespace slabkit {
namespace {

namespace fs = std::filesystem;
using testing::FixturePath;
using testing::MakeZip;
using testing::ReadBytes;
using testing::TempDir;
using testing::ZipItem;

// Writes the layout through firmware::WriteImageFile into the test's folder, reads it back and
// deletes it, so an extracted image can be compared with the exact bytes the writer makes. A
// failed write is recorded by EXPECT_TRUE, but the read still runs.
std::string ImageBytes(const firmware::FImageLayout& layout, const TempDir& dir) {
    std::string path = dir / "expected.img";
    EXPECT_TRUE(firmware::WriteImageFile(path, layout));
    std::vector<uint8_t> bytes = ReadBytes(path);
    fs::remove(path);
    return std::string(bytes.begin(), bytes.end());
}

// Runs one TDecompress job and returns the path it gives, which is empty when no image was chosen.
// Failed and Reason are copied out only for the pointers passed, so callers that do not need them
// pass nothing.
std::string Unpack(const std::string& archive, const std::string& type, const std::string& dest,
                   bool* failed = nullptr, std::string* reason = nullptr) {
    TDecompress job;
    job.ArchiveFile = archive;
    job.DestFolder = dest;
    std::string result = job.Unpack(type);
    if (failed) *failed = job.Failed;
    if (reason) *reason = job.Reason;
    return result;
}

// Returns the whole file as a byte string, so binary image content can be compared with == without
// any text conversion.
std::string FileText(const std::string& path) {
    std::vector<uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// How many regular files are under `folder`.
size_t FileCount(const std::string& folder) {
    size_t files = 0;
    // Each entry adds 1 when it is a regular file and 0 otherwise, so folders are not counted.
    for (const auto& e : fs::recursive_directory_iterator(folder)) files += e.is_regular_file();
    return files;
}

TEST(Decompress, ZipImageIsFoundByItsContent) {
    using testing::FirmwareBytes;
    // What vendors ship beside the package: loose partition images with headers of their
    // own, never "RKFW".
    const std::string kernel = "KRNL" + std::string(2000, 'k');
    // These are partition images with headers of their own. None starts with RKFW, so none may be
    // taken for firmware, whatever its name.
    const std::string boot = "ANDROID!" + std::string(2000, 'b');
    const std::string system = std::string(4096, '\0');
    struct Case {
        const char* what;
        std::vector<ZipItem> items;
        std::string expectedName;  // empty: no image
        std::string expectedContent;
    };
    // Each case gives the one item expected under dest, by name and content. An empty expectedName
    // means the package holds no firmware image, so nothing may be written.
    const Case cases[] = {
        {"image at the root",
         {{"readme.txt", "r"}, {"update.img", FirmwareBytes("1")}},
         "update.img",
         FirmwareBytes("1")},
        {"image in a sub-folder",
         {{"rom/", ""}, {"rom/update.img", FirmwareBytes("2")}},
         "rom/update.img",
         FirmwareBytes("2")},
        {"upper-case extension",
         {{"UPDATE.IMG", FirmwareBytes("3")}},
         "UPDATE.IMG",
         FirmwareBytes("3")},
        {"vendor layout: partition images stored before update.img",
         {{"rockdev/Image/boot.img", boot},
          {"rockdev/Image/kernel.img", kernel},
          {"rockdev/Image/system.img", system},
          {"rockdev/Image/misc.img", std::string(48, 'm')},
          {"rockdev/Image/recovery.img", boot},
          {"rockdev/update.img", FirmwareBytes("vendor")},
          {"rockdev/parameter", "CMDLINE:"}},
         "rockdev/update.img",
         FirmwareBytes("vendor")},
        {"the only RKFW item among other images",
         {{"boot.img", boot},
          {"kernel.img", kernel},
          {"rom.img", FirmwareBytes("rom")},
          {"system.img", system}},
         "rom.img",
         FirmwareBytes("rom")},
        {"update.img preferred over an earlier RKFW item",
         {{"a/first.img", FirmwareBytes("first")}, {"b/Update.Img", FirmwareBytes("update")}},
         "b/Update.Img",
         FirmwareBytes("update")},
        {"an update.img that is no image does not count",
         {{"update.img", kernel}, {"fw.img", FirmwareBytes("fw")}},
         "fw.img",
         FirmwareBytes("fw")},
        {"an image shorter than its magic", {{"a.img", "RKF"}, {"b.img", "RKFW"}}, "b.img", "RKFW"},
        {"no image", {{"readme.txt", "r"}, {"img", "RKFW"}, {"x.img.txt", "RKFW"}}, "", ""},
        {"no firmware among the images", {{"boot.img", boot}, {"kernel.img", kernel}}, "", ""},
        {"climbing and absolute names never count",
         {{"../escape.img", FirmwareBytes("bad")},
          {"a/../../escape2.img", FirmwareBytes("bad")},
          {"/abs.img", FirmwareBytes("bad")},
          {"ok/good.img", FirmwareBytes("good")}},
         "ok/good.img",
         FirmwareBytes("good")},
        {"a link named .img is not an image",
         {{"link.img", "/etc/passwd", true}, {"real.img", FirmwareBytes("real")}},
         "real.img",
         FirmwareBytes("real")},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh folder, so the file count below sees only this case's package and
        // its output.
        TempDir dir;
        ASSERT_TRUE(MakeZip(dir / "p.zip", c.items)) << c.what;
        // The destination is two levels that do not exist yet, so a passing case shows that Unpack
        // creates the whole path itself.
        std::string dest = dir / "out/GUID";
        // Starts true, so a passing check proves that Unpack cleared the flag rather than leaving
        // it.
        bool failed = true;
        std::string result = Unpack(dir / "p.zip", ".zip", dest, &failed);
        EXPECT_FALSE(failed) << c.what;
        if (c.expectedName.empty()) {
            EXPECT_EQ(result, "") << c.what;
            // Without an image the destination is never created, not even as an empty folder.
            EXPECT_FALSE(fs::exists(dest)) << c.what;
            continue;
        }
        EXPECT_EQ(result, dest + "/" + c.expectedName) << c.what;
        EXPECT_TRUE(FileText(result) == c.expectedContent) << c.what;
        // Nothing but the one item was written, and nothing outside the folder.
        EXPECT_EQ(FileCount(dir.Path()), 2u) << c.what;  // the package and the image
        // out/escape.img is where "../escape.img" would land relative to out/GUID, and /abs.img is
        // where the absolute item would land.
        EXPECT_FALSE(fs::exists(dir / "out/escape.img")) << c.what;
        EXPECT_FALSE(fs::exists("/abs.img")) << c.what;
    }
}

TEST(Decompress, PackagesWithoutAClearImageAreRefusedNamingTheirImages) {
    using testing::FirmwareBytes;
    const std::string kernel = "KRNL" + std::string(2000, 'k');
    struct Case {
        const char* what;
        std::vector<ZipItem> items;
        bool failed;
        std::string reason;
    };
    // Both refusals report failure. A package whose .img items carry no RKFW is not a failure and
    // only gets a reason. The several-images lists name only .img items that start with RKFW,
    // while the no-firmware list names every .img item.
    const Case cases[] = {
        {"two images, neither named update.img",
         {{"boot.img", kernel},
          {"a/rom.img", FirmwareBytes("a")},
          {"b/rom2.IMG", FirmwareBytes("b")}},
         true,
         "the package holds several firmware images and none is named update.img: 'a/rom.img', "
         "'b/rom2.IMG'"},
        {"two named update.img at different depths",
         {{"update.img", FirmwareBytes("a")},
          {"misc.img", FirmwareBytes("m")},
          {"rockdev/UPDATE.img", FirmwareBytes("b")}},
         true,
         "the package holds several firmware images named update.img: 'update.img', "
         "'rockdev/UPDATE.img'"},
        {"images, none of them firmware",
         {{"readme.txt", "RKFW"}, {"boot.img", kernel}, {"Image/kernel.img", kernel}},
         false,
         "the package holds no firmware image: none of its .img items starts with RKFW "
         "('boot.img', 'Image/kernel.img')"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ASSERT_TRUE(MakeZip(dir / "p.zip", c.items)) << c.what;
        // Starts opposite to the expected value, so the check proves that Unpack wrote the flag.
        bool failed = !c.failed;
        std::string reason;
        EXPECT_EQ(Unpack(dir / "p.zip", ".zip", dir / "out", &failed, &reason), "") << c.what;
        EXPECT_EQ(failed, c.failed) << c.what;
        EXPECT_EQ(reason, c.reason) << c.what;
        // A refused package leaves no destination folder behind.
        EXPECT_FALSE(fs::exists(dir / "out")) << c.what;
    }
    // A long list of names is cut short.
    std::vector<ZipItem> many;
    // Twenty RKFW items, none named update.img, so the package is refused for holding several
    // images.
    for (int i = 0; i < 20; ++i) many.push_back({"p" + std::to_string(i) + ".img", "RKFW"});
    TempDir dir;
    ASSERT_TRUE(MakeZip(dir / "many.zip", many));
    std::string reason;
    Unpack(dir / "many.zip", ".zip", dir / "out", nullptr, &reason);
    // The list stops after eight names, p0 to p7, and counts the rest: 20 − 8 = 12 more.
    EXPECT_NE(reason.find("'p7.img' and 12 more"), std::string::npos) << reason;
    // Names past the cut never appear in the reason.
    EXPECT_EQ(reason.find("p8.img"), std::string::npos) << reason;
}

TEST(Decompress, RarFourAndFiveFixtures) {
    TempDir dir;
    // Every RAR fixture that has an image is expected to hold the image this layout writes.
    std::string image = ImageBytes(testing::FixtureImageLayout(), dir);
    struct Case {
        const char* fixture;
        std::string expectedName;
    };
    // Covers RAR 4 and RAR 5, a fixture beside which an escape.img must never appear, and a
    // fixture with no image. The RAR 5 name shows that an upper-case extension is matched there
    // too.
    const Case cases[] = {
        {"package_rar4.rar", "rom/update.img"},
        {"package_rar5.rar", "firmware/UPDATE.IMG"},
        {"escape_rar4.rar", "good.img"},
        {"noimage_rar5.rar", ""},
    };
    for (const Case& c : cases) {
        // Each fixture extracts into its own folder named after it, so the checks after the loop
        // can look for strays at known paths.
        std::string dest = dir / (std::string("x-") + c.fixture);
        std::string result = Unpack(FixturePath(c.fixture), ".rar", dest);
        if (c.expectedName.empty()) {
            EXPECT_EQ(result, "") << c.fixture;
            continue;
        }
        EXPECT_EQ(result, dest + "/" + c.expectedName) << c.fixture;
        EXPECT_TRUE(FileText(result) == image) << c.fixture;
    }
    // No escape.img may appear beside the destination folders, and package_rar5.rar must yield
    // only its chosen image, not other/second.img.
    EXPECT_FALSE(fs::exists(dir / "escape.img"));
    EXPECT_FALSE(fs::exists(dir / "x-package_rar5.rar/other/second.img"));
}

TEST(Decompress, UnreadableOrMismatchedPackagesGiveNoImage) {
    TempDir dir;
    ASSERT_TRUE(MakeZip(dir / "p.zip", {{"update.img", "IMG"}}));
    // Each call names a type that does not match the file, or a file that does not exist. Every
    // one must end with no image.
    EXPECT_EQ(Unpack(dir / "p.zip", ".7z", dir / "a"), "");
    EXPECT_EQ(Unpack(dir / "p.zip", ".rar", dir / "b"), "");
    EXPECT_EQ(Unpack(FixturePath("package_rar4.rar"), ".zip", dir / "c"), "");
    EXPECT_EQ(Unpack(dir / "missing.zip", ".zip", dir / "d"), "");
}

TEST(Decompress, DamagedImageDataFailsTheUnpack) {
    TempDir dir;
    // 200000 bytes are stored uncompressed. The 30-byte local header plus the 10-byte name take 40
    // bytes, so offset 1000 lies inside the item's raw data.
    const std::string content = testing::FirmwareBytes("", 200000);
    ASSERT_TRUE(MakeZip(dir / "p.zip", {{"update.img", content}}, /*deflate=*/false));
    // Flip a byte inside the stored data: the entry's checksum no longer matches.
    std::vector<uint8_t> bytes = ReadBytes(dir / "p.zip");
    bytes[1000] ^= 0xFF;
    testing::WriteBytes(dir / "bad.zip", std::string(bytes.begin(), bytes.end()));
    // Starts false, so only Unpack can set it to true.
    bool failed = false;
    std::string result = Unpack(dir / "bad.zip", ".zip", dir / "out", &failed);
    EXPECT_TRUE(failed);

    // A package cut short inside the image.
    bytes = ReadBytes(dir / "p.zip");
    // Keeping 50000 bytes leaves the headers and part of the data, but loses the rest of the image
    // and the central directory.
    testing::WriteBytes(dir / "cut.zip", std::string(bytes.begin(), bytes.begin() + 50000));
    // The helper always overwrites failed, so the true from the last call does not carry over.
    Unpack(dir / "cut.zip", ".zip", dir / "out2", &failed);
    EXPECT_TRUE(failed);
}

// Points the temporary folder at `path` while it lives.
class TemporaryFolderAt {
  public:
    // Saves TMPDIR as it was, or notes that it was unset, then points it at path for everything
    // that reads it while this object lives.
    explicit TemporaryFolderAt(const std::string& path) {
        const char* old = std::getenv("TMPDIR");
        if (old) saved_ = old;
        setenv("TMPDIR", path.c_str(), 1);
    }
    // Puts TMPDIR back exactly: the saved text, or unset when there was none, since an empty value
    // is not the same as no variable.
    ~TemporaryFolderAt() {
        if (saved_)
            setenv("TMPDIR", saved_->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

  private:
    // Empty when TMPDIR was not set at construction.
    std::optional<std::string> saved_;
};

// The names in `folder`, sorted.
std::vector<std::string> Listing(const std::string& folder) {
    // Lists only the folder's direct entries, sorted, so a listing compares with a fixed vector
    // whatever order the directory yields. directory_iterator throws if the folder is missing, so
    // a listing check also asserts that it exists.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(UnpackPackage, ExtractsIntoAPrivateFolderThatGoesWithItsLastOwner) {
    TempDir dir;
    TemporaryFolderAt tmp(dir.Path());
    ASSERT_TRUE(MakeZip(dir / "p.zip", {{"rom/update.img", "RKFW-IMG"}}));
    // Two unpacks of the same package each get a folder of their own.
    FUnpackResult first = UnpackPackage(dir / "p.zip", ".zip");
    FUnpackResult second = UnpackPackage(dir / "p.zip", ".zip");
    ASSERT_TRUE(first.ok && second.ok) << first.reason << second.reason;
    ASSERT_TRUE(first.folder && second.folder);
    EXPECT_NE(first.folder->Path(), second.folder->Path());
    // The folder name is kScratchPrefix followed by six letters or digits.
    EXPECT_TRUE(std::regex_match(
        first.folder->Path(), std::regex(".*/" + std::string(kScratchPrefix) + "[A-Za-z0-9]{6}")));
    EXPECT_EQ(fs::path(first.folder->Path()).parent_path(), fs::path(dir.Path()));
    EXPECT_EQ(first.imagePath, first.folder->Path() + "/rom/update.img");
    EXPECT_EQ(FileText(first.imagePath), "RKFW-IMG");
    struct stat info {};
    ASSERT_EQ(::stat(first.folder->Path().c_str(), &info), 0);
    // Only the owner may read, write or enter the folder.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const std::string folder = first.folder->Path();
    // Dropping the first result deletes its folder at once, while the second result still holds
    // its own.
    first = {};
    EXPECT_FALSE(fs::exists(folder));
    second = {};
    // With both results gone, only the package is left under TMPDIR.
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"p.zip"});

    // Failures and packages without an image keep no folder either.
    ASSERT_TRUE(MakeZip(dir / "none.zip", {{"readme.txt", "r"}}));
    FUnpackResult none = UnpackPackage(dir / "none.zip", ".zip");
    EXPECT_TRUE(none.ok);
    EXPECT_EQ(none.imagePath, "");
    // No image means no folder is kept.
    EXPECT_FALSE(none.folder);
    ASSERT_TRUE(MakeZip(dir / "stored.zip", {{"update.img", testing::FirmwareBytes("", 100000)}},
                        /*deflate=*/false));
    std::vector<uint8_t> bytes = ReadBytes(dir / "stored.zip");
    bytes[1000] ^= 0xFF;  // damaged data: its checksum fails at the end of the item
    testing::WriteBytes(dir / "stored.zip", std::string(bytes.begin(), bytes.end()));
    // The damage is found only at the item's end, after data was written, and the folder must
    // still go.
    FUnpackResult damaged = UnpackPackage(dir / "stored.zip", ".zip");
    EXPECT_FALSE(damaged.ok);
    EXPECT_FALSE(damaged.folder);
    // Neither package leaves a scratch folder behind.
    EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"none.zip", "p.zip", "stored.zip"}));
}

TEST(UnpackPackage, NeverFollowsAPlantedPath) {
    TempDir dir;
    TempDir elsewhere;
    TemporaryFolderAt tmp(dir.Path());
    // What another user could plant: the old fixed folder as a link, and links named
    // like scratch folders.
    fs::create_directory_symlink(elsewhere.Path(), dir / "Tovix");
    // These links are shaped exactly like scratch folders: the prefix followed by six characters.
    for (const char* name : {"Tovix-AAAAAA", "Tovix-000000"})
        fs::create_directory_symlink(elsewhere.Path(), dir / name);
    ASSERT_TRUE(MakeZip(dir / "p.zip", {{"update.img", "RKFW"}}));
    FUnpackResult result = UnpackPackage(dir / "p.zip", ".zip");
    ASSERT_TRUE(result.ok && result.folder);
    EXPECT_FALSE(fs::is_symlink(result.folder->Path()));
    // The folder is a real directory made under TMPDIR, not one reached through a planted link
    // into elsewhere.
    EXPECT_EQ(fs::canonical(fs::path(result.folder->Path()).parent_path()),
              fs::canonical(dir.Path()));
    // The clean-up of abandoned folders leaves links alone (and what they point at).
    RemoveAbandonedScratchFolders();
    // The cleanup removed none of the planted links.
    EXPECT_TRUE(fs::is_symlink(dir / "Tovix-AAAAAA"));
    result = {};
    // Nothing was written into, or left behind in, the folder the links point at.
    EXPECT_TRUE(Listing(elsewhere.Path()).empty());
}

// A scratch folder made by a run that then died without cleaning up (a crash, a kill):
// a child process makes it and ends at once. Returns its path, empty on failure.
std::string AbandonedScratchFolder(const std::string& tmp) {
    // Listing before the fork lets the new folder be found as the one name that was not there
    // before.
    const std::vector<std::string> before = Listing(tmp);
    const pid_t child = ::fork();
    // The child makes a scratch folder and writes an image into it, as a real run would.
    if (child == 0) {
        std::unique_ptr<TScratchFolder> folder = TScratchFolder::Create();
        if (folder) testing::WriteBytes(folder->Path() + "/update.img", "RKFW");
        ::_exit(folder ? 0 : 1);  // no destructors: the folder stays, unlocked
    }
    int status = 0;
    // A fork failure, a wait failure, or any non-zero status (including death by a signal) gives
    // no path.
    if (child < 0 || ::waitpid(child, &status, 0) != child || status != 0) return "";
    for (const std::string& name : Listing(tmp)) {
        // The first name that was absent before the fork is taken as the child's folder.
        if (std::find(before.begin(), before.end(), name) == before.end()) return tmp + "/" + name;
    }
    return "";
}

TEST(UnpackPackage, StartUpCleanUpRemovesOnlyItsOwnAbandonedFolders) {
    TempDir dir;
    TemporaryFolderAt tmp(dir.Path());
    // Gives the path of the mark file inside a folder under dir.
    auto markOf = [&dir](const std::string& folder) {
        return dir / (folder + "/" + kScratchMarkName);
    };
    // Creates the folder and writes text as its mark, to build folders that look like scratch
    // folders by hand.
    auto mark = [&](const std::string& folder, const std::string& text) {
        fs::create_directories(dir / folder);
        testing::WriteBytes(markOf(folder), text);
    };
    // Removed: a dead run's folder, and one marked the same way by hand.
    const std::string crashed = AbandonedScratchFolder(dir.Path());
    ASSERT_FALSE(crashed.empty());
    ASSERT_TRUE(fs::exists(crashed + "/update.img"));
    // This folder is made by hand with exactly the mark text, so it counts as abandoned just like
    // the child's folder.
    mark("Tovix-Crash1", kScratchMarkText);
    fs::create_directories(dir / "Tovix-Crash1/rom");
    testing::WriteBytes(dir / "Tovix-Crash1/rom/update.img", "RKFW");

    // Kept: the user's own folder holding the package about to be flashed, folders with
    // no mark or a mark not ours, a folder held by a live run.
    fs::create_directory(dir / "Tovix-mine01");
    testing::WriteBytes(dir / "Tovix-mine01/update.zip", "PK");
    fs::create_directory(dir / "Tovix-empty1");
    mark("Tovix-other1", "another program's mark\n");
    // The mark must be the exact text; any extra bytes after it make it not ours.
    mark("Tovix-other2", std::string(kScratchMarkText) + "and more");
    mark("Tovix-other-name", kScratchMarkText);  // not a scratch folder's name
    fs::create_directory(dir / "Tovix-link01");
    // A mark that is a link to a real mark is not taken as a mark.
    fs::create_symlink(markOf("Tovix-Crash1"), markOf("Tovix-link01"));
    // Neither a directory nor a FIFO in the mark's place counts as a mark.
    fs::create_directories(markOf("Tovix-dir001"));
    fs::create_directory(dir / "Tovix-fifo01");
    ASSERT_EQ(::mkfifo(markOf("Tovix-fifo01").c_str(), 0600), 0);
    std::vector<std::string> kept = {"Tovix-mine01", "Tovix-empty1",     "Tovix-other1",
                                     "Tovix-other2", "Tovix-other-name", "Tovix-link01",
                                     "Tovix-dir001", "Tovix-fifo01"};
    // Only root can give a folder or file another owner, so these two cases are added only when
    // running as root. A folder or mark owned by someone else is kept.
    if (::geteuid() == 0) {  // a marked folder, or a mark, of another user
        mark("Tovix-user01", kScratchMarkText);
        mark("Tovix-user02", kScratchMarkText);
        ASSERT_EQ(::chown((dir / "Tovix-user01").c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(markOf("Tovix-user02").c_str(), 65534, 65534), 0);
        kept.insert(kept.end(), {"Tovix-user01", "Tovix-user02"});
    }
    // A live scratch folder made after the setup. It holds its lock for as long as this pointer
    // lives.
    std::unique_ptr<TScratchFolder> held = TScratchFolder::Create();
    ASSERT_TRUE(held);

    // Exactly two folders go: the child's folder and Tovix-Crash1.
    EXPECT_EQ(RemoveAbandonedScratchFolders(), 2);
    EXPECT_FALSE(fs::exists(crashed));
    EXPECT_FALSE(fs::exists(dir / "Tovix-Crash1"));
    // The live run's folder is untouched, mark and all.
    EXPECT_TRUE(fs::exists(held->Path() + "/" + kScratchMarkName));
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
    // Kept folders are left whole, not emptied.
    EXPECT_EQ(FileText(dir / "Tovix-mine01/update.zip"), "PK");
    EXPECT_EQ(Listing(dir / "Tovix-empty1"), std::vector<std::string>{});
    // Releasing the live folder removes it along with its owner, so a second pass finds nothing
    // left to remove.
    held.reset();
    EXPECT_EQ(RemoveAbandonedScratchFolders(), 0);
}

TEST(UnpackPackage, AFolderThatCannotBeLockedIsRemovedAtOnce) {
    TempDir dir;
    TemporaryFolderAt tmp(dir.Path());
    ASSERT_TRUE(MakeZip(dir / "p.zip", {{"update.img", "RKFW"}}));
    // No descriptor left to open: the folder is made (mkdtemp needs none) but cannot be
    // opened to take its lock, as on a file system without locks.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // dup returns the lowest free descriptor. After closing it, a soft limit equal to that number
    // leaves no descriptor that can be opened. For example, with 0 to 4 in use, dup gives 5, and a
    // limit of 5 makes every later open fail.
    const int lowest = ::dup(0);
    ASSERT_GE(lowest, 0);
    ::close(lowest);
    struct rlimit limited = saved;
    limited.rlim_cur = rlim_t(lowest);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limited), 0);
    // Two tries in a row show that neither attempt leaves a folder behind.
    FUnpackResult first = UnpackPackage(dir / "p.zip", ".zip");
    FUnpackResult second = UnpackPackage(dir / "p.zip", ".zip");
    ::setrlimit(RLIMIT_NOFILE, &saved);
    // The limit is back at its saved value before these checks, since Listing has to open the
    // directory.
    EXPECT_FALSE(first.ok);
    EXPECT_FALSE(second.ok);
    // The reason names TMPDIR, the place where the folder could not be held.
    EXPECT_NE(first.reason.find("cannot hold a scratch folder in " + dir.Path()), std::string::npos)
        << first.reason;
    // The folder made for each try was removed again.
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"p.zip"});
}

TEST(Decompress, ArchivesThatUsedToCrashGiveNoImage) {
    TempDir dir;
    // A RAR that is only its signature; a ZIP whose first local header is followed by
    // garbage. libarchive reports these without a message.
    testing::WriteBytes(dir / "sig.rar", std::string("Rar!\x1a\x07\x00", 7));
    ASSERT_TRUE(MakeZip(dir / "ok.zip", {{"a.img", std::string(64, 'R')}}));
    std::vector<uint8_t> zip = ReadBytes(dir / "ok.zip");
    // Keeps the first 30 bytes, the fixed part of a ZIP local header, then appends 200 bytes of a
    // repeated pattern in place of the name and data.
    std::string garbage(zip.begin(), zip.begin() + 30);
    for (int i = 0; i < 50; ++i) garbage += "\xde\xad\xbe\xef";
    testing::WriteBytes(dir / "garbage.zip", garbage);
    for (const auto& [file, type] :
         {std::pair{"sig.rar", ".rar"}, std::pair{"garbage.zip", ".zip"}}) {
        bool failed = true;
        EXPECT_EQ(Unpack(dir / file, type, dir / "out", &failed), "") << file;
        // Neither archive leaves a destination folder.
        EXPECT_FALSE(fs::exists(dir / "out")) << file;
    }
}

TEST(Decompress, ChineseNamesAreFoundInTheCLocale) {
    // Names are matched in the C locale, not in a UTF-8 one.
    ASSERT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");  // the test program never sets one
    TempDir dir;
    // UTF-8 names stored at the root and in a folder, with lower-case and upper-case extensions.
    for (const char* stored : {"固件.img", "刷机包/update.img", "刷机包/固件.IMG"}) {
        ASSERT_TRUE(MakeZip(dir / "cn.zip", {{"说明.txt", "x"}, {stored, "RKFW"}}));
        std::string dest = dir / "out";
        // The returned path keeps the stored name byte for byte.
        EXPECT_EQ(Unpack(dir / "cn.zip", ".zip", dest), dest + "/" + stored);
        EXPECT_EQ(FileText(dest + "/" + stored), "RKFW") << stored;
        // Removing the output means each name is checked in a clean destination.
        fs::remove_all(dest);
    }
    // Unpacking must not change the process's locale.
    ASSERT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
}

TEST(Decompress, ZipBombsAreRefusedAndLeaveNothing) {
    TempDir dir;
    TemporaryFolderAt tmp(dir.Path());
    constexpr uint64_t kGiB = uint64_t(1) << 30;
    struct Case {
        const char* what;
        uint64_t holds;
        std::optional<uint64_t> declares;
        const char* reason;
    };
    // One case declares 5 GiB outright. The other declares 1 MiB but inflates to 5 GiB, so only
    // counting the bytes written can catch it.
    const Case cases[] = {
        {"honest: 5 GiB declared", 5 * kGiB, std::nullopt, "declares"},
        {"lying: 1 MiB declared, 5 GiB held", 5 * kGiB, uint64_t(1) << 20, "more data than"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(testing::MakeZeroBombZip(dir / "bomb.zip", c.holds, c.declares)) << c.what;
        // Zeros compress so well that 5 GiB fits in a package under 8 MiB.
        EXPECT_LT(fs::file_size(dir / "bomb.zip"), 8u << 20) << c.what;
        FUnpackResult result = UnpackPackage(dir / "bomb.zip", ".zip");
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_NE(result.reason.find(c.reason), std::string::npos)
            << c.what << ": " << result.reason;
        EXPECT_FALSE(result.folder) << c.what;
        // Nothing is written and no scratch folder stays.
        EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"bomb.zip"}) << c.what;
    }
    // A streamed ZIP tells no size before its data: the cap holds while it streams, and
    // the partial file goes (a lowered cap keeps the test small).
    ASSERT_TRUE(
        testing::MakeZeroBombZip(dir / "bomb.zip", 64 << 20, std::nullopt, /*streamed=*/true));
    TDecompress job;
    job.ArchiveFile = dir / "bomb.zip";
    job.DestFolder = dir / "out";
    // 16 << 20 is 16777216 bytes, the number the reason must quote. The 64 MiB stream goes past it
    // part way through.
    job.MaxImageSize = 16 << 20;
    EXPECT_EQ(job.Unpack(".zip"), "");
    EXPECT_TRUE(job.Failed);
    EXPECT_NE(job.Reason.find("more than 16777216 bytes"), std::string::npos) << job.Reason;
    // The destination folder remains, but the partial image in it is gone.
    EXPECT_TRUE(Listing(dir / "out").empty());
}

TEST(Decompress, AWriteFailureMidwayRemovesThePartialFile) {
    TempDir dir;
    // 8 MiB of zeros to extract, eight times what the limit below lets a file grow to.
    ASSERT_TRUE(testing::MakeZeroBombZip(dir / "big.zip", 8 << 20));
    // Files may not grow past 1 MiB: the extraction fails part way, as on a full disk.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit limited = saved;
    limited.rlim_cur = 1 << 20;
    // Exceeding RLIMIT_FSIZE sends SIGXFSZ, whose default action ends the process. Ignoring it
    // turns the overrun into a failing write.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    bool failed = false;
    const std::string result = Unpack(dir / "big.zip", ".zip", dir / "out", &failed);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // The limit and the handler are restored before the checks, so the rest of the run can write
    // files normally.
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(failed);
    EXPECT_EQ(result, "");
    EXPECT_TRUE(Listing(dir / "out").empty());
}

// A real full file system: a 1 MiB tmpfs as the temporary folder (root only).
TEST(UnpackPackage, AFullScratchFolderLeavesNothingBehind) {
    // Mounting needs root, so other users skip the test.
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    TempDir dir;
    fs::create_directory(dir / "small");
    // A 1 MiB tmpfs that any user may write to, so a 3 MiB image cannot fit.
    if (::mount("tmpfs", (dir / "small").c_str(), "tmpfs", 0, "size=1m,mode=1777") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    // Detaches the mount when the test ends, including after an early ASSERT return.
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{dir / "small"};
    TemporaryFolderAt tmp(dir / "small");
    // A size told up front is refused before anything is written; a streamed one fills
    // the folder, and what it wrote goes.
    for (bool streamed : {false, true}) {
        // 3 MiB of zeros, three times the file system's size.
        ASSERT_TRUE(testing::MakeZeroBombZip(dir / "p.zip", 3 << 20, std::nullopt, streamed));
        FUnpackResult result = UnpackPackage(dir / "p.zip", ".zip");
        EXPECT_FALSE(result.ok);
        // A declared size is refused for lack of free space before anything is written. A streamed
        // one runs until the file system is full.
        EXPECT_NE(result.reason.find(streamed ? "full" : "free"), std::string::npos)
            << result.reason;
        // Either way the small file system is left empty, without the scratch folder.
        EXPECT_TRUE(Listing(dir / "small").empty());
    }
}

// An archive may hold fewer bytes for an item than it declares; a reader can end such an
// item without an error (RAR's stored items, whose CRC covers what is there). The image
// is refused, never padded up to its size, and nothing stays.
TEST(UnpackPackage, AnItemShorterThanItDeclaresIsRefusedAndLeavesNothing) {
    TempDir dir;
    TemporaryFolderAt tmp(dir.Path());
    // The item holds 4096 bytes while 8192 are declared for it.
    const std::string held = testing::FirmwareBytes("", 4096);
    ASSERT_TRUE(testing::MakeStoredZip(dir / "short.zip", "update.img", held, 8192));
    // The fixtures are copied beside the ZIP, so the listing below covers all three packages in
    // one folder.
    for (const char* fixture : {"short_rar4.rar", "short_rar5.rar"})
        fs::copy_file(FixturePath(fixture), dir / fixture);
    struct Case {
        const char* package;
        const char* type;
        const char* reason;
    };
    const Case cases[] = {
        {"short_rar4.rar", ".rar",
         "the image item 'update.img' ends after 4096 of the 8192 bytes it declares"},
        {"short_rar5.rar", ".rar",
         "the image item 'update.img' ends after 4096 of the 8192 bytes it declares"},
        {"short.zip", ".zip", "damaged data: "},  // the ZIP reader tells itself
    };
    for (const Case& c : cases) {
        FUnpackResult result = UnpackPackage(dir / c.package, c.type);
        EXPECT_FALSE(result.ok) << c.package;
        EXPECT_EQ(result.imagePath, "") << c.package;
        // rfind with position 0 checks that the reason begins with the text. For the ZIP only the
        // prefix is fixed; the rest is the reader's own message.
        EXPECT_EQ(result.reason.rfind(c.reason, 0), 0u) << c.package << ": " << result.reason;
        EXPECT_FALSE(result.folder) << c.package;
        // After every case the folder holds just the three packages and no scratch folder.
        EXPECT_EQ(Listing(dir.Path()),
                  (std::vector<std::string>{"short.zip", "short_rar4.rar", "short_rar5.rar"}))
            << c.package;
    }
}

}  // namespace
}  // namespace slabkit
