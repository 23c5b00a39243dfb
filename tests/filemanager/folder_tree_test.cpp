/*
 * Checks how TFolderTree is built from `du -h` output. AddDuOutputToTree turns size-and-path lines
 * into nested, byte-sorted folder nodes under one root, and a second run merges into the same
 * tree. It skips error lines and paths that are too deep, and it stops at a line naming the du
 * root. FindPath is checked for whole-path lookups. CreateFolderTree is driven through ScriptedAdb
 * to check the adb command line it builds, that it runs nothing without a serial, and that it
 * returns du's complaint line.
 */
#include "filemanager/folder_tree.h"

#include <gtest/gtest.h>

#include "scripted_adb.h"

namespace slabkit {
namespace {

// The tree as "path" lines in display order, depth first.
void Collect(const TFolderNode* node, std::vector<std::string>& out) {
    // Each child is pushed before its subtree is walked, so a parent's path always comes before
    // its descendants, and siblings keep the order Children() gives them.
    for (const TFolderNode* child : node->Children()) {
        out.push_back(child->Path());
        Collect(child, out);
    }
}

std::vector<std::string> Paths(const TFolderTree& tree) {
    std::vector<std::string> out;
    // An empty tree has no root and yields an empty list; the root itself is never listed, only
    // what lies below it.
    if (tree.Root()) Collect(tree.Root(), out);
    return out;
}

TEST(FolderTree, DuOutputBuildsNestedSortedFolders) {
    TFolderTree tree;
    // The lines come deepest first, as du prints them, with CRLF endings and a leading space on
    // the first line; the tree still lists parents first.
    AddDuOutputToTree(tree,
                      " 4.0K\t/data/app/lib\r\n"
                      "12.0K\t/data/app\r\n"
                      "4.0K\t/data/local\r\n"
                      "20.0K\t/data\r\n");
    ASSERT_NE(tree.Root(), nullptr);
    EXPECT_EQ(tree.Root()->Text(), "Android设备");
    EXPECT_EQ(tree.Root()->ImageIndex(), 1);
    const std::vector<std::string> expected = {"/data", "/data/app", "/data/app/lib",
                                               "/data/local"};
    EXPECT_EQ(Paths(tree), expected);
    // Level matches the number of path components: /data/app/lib has three, so it is 3, while
    // folders get image 0 and the root gets 1.
    EXPECT_EQ(tree.FindPath("/data/app/lib")->Level(), 3);
    EXPECT_EQ(tree.FindPath("/data/app/lib")->ImageIndex(), 0);
}

TEST(FolderTree, ChildrenAreInByteOrderAndNeverDuplicated) {
    TFolderTree tree;
    TFolderNode* root = tree.EnsureRoot();
    // Order is by bytes: "B" (0x42) sorts before "_" (0x5F), which sorts before lowercase letters,
    // and the UTF-8 name sorts after every ASCII name because its bytes are all above 0x7F.
    for (const char* name : {"b", "游戏", "B", "a", "b", "_x", "a b"}) {
        tree.InsertChildSorted(root, name);
    }
    std::vector<std::string> texts;
    for (const TFolderNode* child : tree.Root()->Children()) texts.push_back(child->Text());
    const std::vector<std::string> expected = {"B", "_x", "a", "a b", "b", "游戏"};
    EXPECT_EQ(texts, expected);
    // Inserting a name that already exists returns the node that is there instead of adding a
    // second one.
    EXPECT_EQ(tree.InsertChildSorted(root, "a"), tree.FindPath("/a"));
    // Seven nodes means the root plus six distinct children, so the repeated "b" added nothing.
    EXPECT_EQ(tree.NodeCount(), 7u);
}

TEST(FolderTree, SecondDuRunMergesIntoTheSameTree) {
    TFolderTree tree;
    AddDuOutputToTree(tree, " 4.0K\t/mnt/sdcard/DCIM\r\n8.0K\t/mnt/sdcard\r\n12.0K\t/mnt\r\n");
    // Each run adds only missing folders; the third run reuses /mnt from the first, and asec is
    // placed before sdcard.
    AddDuOutputToTree(tree, " 4.0K\t/data/local\r\n8.0K\t/data\r\n");
    AddDuOutputToTree(tree, " 4.0K\t/mnt/asec\r\n8.0K\t/mnt\r\n");
    const std::vector<std::string> expected = {"/data",     "/data/local", "/mnt",
                                               "/mnt/asec", "/mnt/sdcard", "/mnt/sdcard/DCIM"};
    EXPECT_EQ(Paths(tree), expected);
}

TEST(FolderTree, ErrorLinesAreSkippedAndMissingFolderStops) {
    TFolderTree tree;
    // Permission-denied lines and a line without a slash are dropped, while the good lines around
    // them still reach the tree.
    AddDuOutputToTree(tree,
                      " du: /data/secret: Permission denied\r\n"
                      "4.0K\t/data/app\r\n"
                      "du: can't open '/data/x': Permission denied\r\n"
                      "no slash here\r\n"
                      "8.0K\t/data\r\n");
    const std::vector<std::string> expected = {"/data", "/data/app"};
    EXPECT_EQ(Paths(tree), expected);

    TFolderTree missing;
    // With a "No such file or directory" line in the output, /nosuch/x is not added, yet the root
    // is still created.
    AddDuOutputToTree(missing, " du: /nosuch: No such file or directory\r\n4.0K\t/nosuch/x\r\n");
    ASSERT_NE(missing.Root(), nullptr);  // the root is there, nothing below
    EXPECT_TRUE(Paths(missing).empty());
}

TEST(FolderTree, LineNamingTheDuRootEndsTheBuild) {
    TFolderTree tree;
    // Read from the last line: "/" stops before /early is seen.
    AddDuOutputToTree(tree, " 4.0K\t/early\r\n8.0K\t/\r\n4.0K\t/late\r\n");
    // Only /late, which is read before the "/" line, ends up in the tree.
    EXPECT_EQ(Paths(tree), std::vector<std::string>{"/late"});
}

TEST(FolderTree, TooDeepPathsAreSkipped) {
    std::string deep;
    // Thirty-one "/d" components go past the depth limit, while the one-level /ok beside them is
    // kept.
    for (int i = 0; i < 31; ++i) deep += "/d";
    TFolderTree tree;
    AddDuOutputToTree(tree, " 4.0K\t" + deep + "\r\n4.0K\t/ok\r\n");
    EXPECT_EQ(Paths(tree), std::vector<std::string>{"/ok"});
}

TEST(FolderTree, FindPathNeedsTheWholePath) {
    TFolderTree tree;
    // Before any build there is no root, so even the empty path finds nothing.
    EXPECT_EQ(tree.FindPath(""), nullptr);  // no tree yet
    AddDuOutputToTree(tree, " 4.0K\t/mnt/sdcard\r\n8.0K\t/mnt\r\n");
    // Once the root exists, both "" and "/" map to it.
    EXPECT_EQ(tree.FindPath(""), tree.Root());
    EXPECT_EQ(tree.FindPath("/"), tree.Root());
    EXPECT_EQ(tree.FindPath("/mnt/sdcard")->Text(), "sdcard");
    // Every component has to exist; stopping at the deepest folder that matches is not enough.
    EXPECT_EQ(tree.FindPath("/mnt/sdcard/DCIM"), nullptr);
    EXPECT_EQ(tree.FindPath("/proc"), nullptr);
}

// du runs on the tablet named by its serial; without one nothing is run.
TEST(CreateFolderTree, RunsDuOnTheTabletsSerialAndIgnoresEmptyOutput) {
    test::ScriptedAdb fake;
    fake.Answer({"/data"}, "4.0K\t/data/local\r\n8.0K\t/data\r\n");
    TFolderTree tree;
    // No rule matches /empty, so the reply is empty apart from the space that runToEnd adds, and
    // the tree stays empty.
    CreateFolderTree(fake.Adb(), tree, "/empty");
    EXPECT_TRUE(tree.Empty());
    CreateFolderTree(fake.Adb(), tree, "/data");
    EXPECT_EQ(Paths(tree), (std::vector<std::string>{"/data", "/data/local"}));
    // The command selects the tablet with -s and its serial, then runs busybox du -h on the
    // folder.
    EXPECT_EQ(fake.Lines().back(), "adb|-s|0123456789ABCDEF|shell|busybox|du|-h|/data");
    fake.serial.clear();
    TFolderTree none;
    // With an empty serial, the call returns an empty string and runs nothing, so only the two
    // earlier commands are recorded.
    EXPECT_EQ(CreateFolderTree(fake.Adb(), none, "/data"), "");
    EXPECT_TRUE(none.Empty());
    EXPECT_EQ(fake.commands.size(), 2u);
}

TEST(CreateFolderTree, ReturnsDusComplaintsAndNeverPassesAnOption) {
    test::ScriptedAdb fake;
    // A folder starting with "-" is passed as ./-data so that du cannot read it as an option; the
    // rule matches only that spelling.
    fake.Answer({"./-data"},
                "du: can't open './-data/secret': Permission denied\r\n4.0K\t./-data/local\r\n"
                "8.0K\t./-data\r\n");
    fake.Answer({"/none"}, "du: /none: No such file or directory\r\n");
    TFolderTree tree;
    // du's complaint comes back without its CRLF, and the readable entries still build the tree.
    EXPECT_EQ(CreateFolderTree(fake.Adb(), tree, "-data"),
              "du: can't open './-data/secret': Permission denied");
    EXPECT_EQ(fake.Lines().back(), "adb|-s|0123456789ABCDEF|shell|busybox|du|-h|./-data");
    EXPECT_FALSE(tree.Empty());
    TFolderTree none;
    // For a missing folder, the returned text is du's "No such file" line.
    EXPECT_EQ(CreateFolderTree(fake.Adb(), none, "/none"), "du: /none: No such file or directory");
}

}  // namespace
}  // namespace slabkit
