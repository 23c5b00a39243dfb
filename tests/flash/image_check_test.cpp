// The image check every image passes before anything reaches the tablet.
#include "flash/image_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "broken_images.h"

namespace slabkit {
namespace {

using testing::SmallImage;
using testing::TempDir;

// Writes the bytes to dir/name and returns that path, so a call can feed CheckImage directly;
// reusing a name overwrites the earlier file.
std::string Write(const TempDir& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    testing::WriteBytes(dir / name, std::string(bytes.begin(), bytes.end()));
    return dir / name;
}

TEST(ImageCheck, RefusesEveryBrokenImageNamingTheEntryAndTheReason) {
    TempDir dir;
    SmallImage valid(dir);
    for (const testing::BrokenImage& broken : testing::BrokenImages()) {
        SCOPED_TRACE(broken.what);
        // Each case breaks a fresh copy of the valid bytes, so one case's damage never carries
        // into the next.
        std::vector<uint8_t> bytes = valid.bytes;
        broken.breakIt(bytes, valid);
        const FImageCheck check = CheckImage(Write(dir, "broken.img", bytes));
        EXPECT_EQ(check.status, ImageCheckStatus::Damaged);
        EXPECT_EQ(check.entry, broken.entry);
        EXPECT_NE(check.reason.find(broken.reasonPart), std::string::npos) << check.reason;
    }
}

TEST(ImageCheck, AcceptsTheValidImageWithOrWithoutItsMd5Trailer) {
    TempDir dir;
    SmallImage valid(dir);
    std::vector<uint8_t> lower = valid.bytes;
    SmallImage::AppendMd5(lower, false);
    std::vector<uint8_t> upper = lower;
    // An MD5 digest in hex is 32 characters, so upper-casing the last 32 bytes changes only the
    // trailer's letter case; both forms must count as matching.
    std::transform(upper.end() - 32, upper.end(), upper.end() - 32,
                   [](uint8_t c) { return uint8_t(std::toupper(c)); });
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        Md5TrailerState trailer;
    };
    const Case cases[] = {
        {"no trailer", valid.bytes, Md5TrailerState::Absent},
        {"lower-case trailer", lower, Md5TrailerState::Matches},
        {"upper-case trailer", upper, Md5TrailerState::Matches},
    };
    // The loop leaves ok.img holding the last case, the upper-case trailer, which the unverified
    // check after the loop reads.
    for (const Case& c : cases) {
        const FImageCheck check = CheckImage(Write(dir, "ok.img", c.bytes));
        EXPECT_TRUE(check.Ok()) << c.what << ": " << check.Describe();
        EXPECT_EQ(check.trailer, c.trailer) << c.what;
        EXPECT_TRUE(check.parameter.ChecksumMatches()) << c.what;
    }
    // Without MD5 verification the trailer is seen but not read through.
    EXPECT_EQ(CheckImage(dir / "ok.img", {.verifyDigests = false}).trailer,
              Md5TrailerState::NotVerified);
}

TEST(ImageCheck, AStopEndsTheMd5) {
    TempDir dir;
    // 3 << 20 is a 3 MiB system part, and the stop is already requested before CheckImage runs, so
    // the check must report Stopped instead of finishing the digest.
    firmware::FImageLayout layout = firmware::StandardLayout(3 << 20);
    layout.md5Trailer = true;
    ASSERT_TRUE(firmware::WriteImageFile(dir / "big.img", layout));
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(CheckImage(dir / "big.img", {}, stop.get_token()).status, ImageCheckStatus::Stopped);
}

TEST(ImageCheck, RefusesWhatIsNotARegularFileWithoutBlocking) {
    TempDir dir;
    // Opening a FIFO for reading waits for a writer, so the check has to refuse it by file type
    // without reading; /dev/zero is a character device that would never end.
    ASSERT_EQ(::mkfifo((dir / "fifo.img").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((dir / "folder.img").c_str(), 0700), 0);
    struct Case {
        std::string path;
        ImageCheckStatus status;
        const char* reason;
    };
    const Case cases[] = {
        {dir / "fifo.img", ImageCheckStatus::NotAFile, "FIFO"},
        {dir / "folder.img", ImageCheckStatus::NotAFile, "folder"},
        {"/dev/zero", ImageCheckStatus::NotAFile, "device"},
        {dir / "missing.img", ImageCheckStatus::CannotOpen, "No such file"},
    };
    for (const Case& c : cases) {
        const FImageCheck check = CheckImage(c.path);
        EXPECT_EQ(check.status, c.status) << c.path;
        EXPECT_NE(check.reason.find(c.reason), std::string::npos) << check.reason;
    }
}

TEST(ImageCheck, PlanEndCoversWholeBlocksAndTheParameterCopies) {
    TempDir dir;
    SmallImage valid(dir);
    const FImageCheck check = CheckImage(Write(dir, "ok.img", valid.bytes));
    ASSERT_TRUE(check.Ok());
    // 40000 bytes round up to three 16384-byte blocks of 32 sectors each: 0x10000 + 96.
    EXPECT_EQ(PlanEndSector(check.plan), 0x10000u + 3 * 32);  // system: 40000 bytes, three blocks

    FImagePlan onlyParameter;
    // With only the parameter, the end is the highest copy plus one block, 0x400 + 32 = 0x420; the
    // step's 0x7777 does not raise it.
    onlyParameter.steps.push_back({"parameter", true, 0x7777, 20, 0});
    onlyParameter.parameterLbas = {0, 32, 64, 96, 128, 0x400};
    EXPECT_EQ(PlanEndSector(onlyParameter), 0x420u);
}

}  // namespace
}  // namespace slabkit
