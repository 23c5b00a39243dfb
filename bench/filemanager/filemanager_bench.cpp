// Throughput of the listing parser and the du-based folder tree.
//
//   filemanager_bench [--write DIR]
//
// Prints lines per second for a 100,000-line "ls -l -a" listing and a 100,000-line
// "busybox du -h" output, and the time to build a folder with 5,000 and with 20,000
// sub-folders (du order is not sorted): near-linear growth shows as a ratio close to 4
// (n log n slightly above), quadratic growth as 16. The same folders are also built
// with a reference that scans a folder's children one by one, the textbook way.
// With --write the inputs are also written to DIR (listing.txt, du.txt) so run.sh can
// time a peer tool on the very same bytes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "filemanager/android_file.h"
#include "filemanager/folder_tree.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Best of `runs` timings of `work`.
template <typename Work>
double Best(int runs, Work work) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, Seconds(start));
    }
    return best;
}

std::string MakeListing(int lines) {
    std::string text = " ";
    char line[160];
    for (int i = 0; i < lines; ++i) {
        if (i % 5 == 0) {
            std::snprintf(line, sizeof line,
                          "drwxrwxr-x system   sdcard_rw          2012-06-11 03:06 folder %06d\r\n",
                          i);
        } else {
            std::snprintf(
                line, sizeof line,
                "-rw-r--r-- system   sdcard_rw  %8d 2012-06-11 03:06 IMG_%06d.tar.jpg\r\n", i * 37,
                i);
        }
        text += line;
    }
    return text;
}

// du output of a realistic tree: 100 top folders, each with 10 sub-folders, each with
// sub-sub-folders, printed as du does (a folder after everything below it).
std::string MakeDu(int lines) {
    std::string text = " ";
    int written = 0;
    char line[200];
    for (int a = 0; written < lines; ++a) {
        for (int b = 0; b < 10 && written < lines; ++b) {
            for (int c = 0; c < 98 && written < lines; ++c) {
                std::snprintf(line, sizeof line, "4.0K\t/mnt/sdcard/top%03d/mid%02d/leaf%03d\r\n",
                              a, b, c);
                text += line;
                ++written;
            }
            std::snprintf(line, sizeof line, "400K\t/mnt/sdcard/top%03d/mid%02d\r\n", a, b);
            text += line;
            ++written;
        }
        std::snprintf(line, sizeof line, "4.0M\t/mnt/sdcard/top%03d\r\n", a);
        text += line;
        ++written;
    }
    text += "400M\t/mnt/sdcard\r\n";
    return text;
}

// One folder with `count` sub-folders in shuffled order, as du lists a big folder.
std::string MakeWideDu(int count) {
    std::vector<int> order(count);
    for (int i = 0; i < count; ++i) order[i] = i;
    std::mt19937 random(7);
    std::shuffle(order.begin(), order.end(), random);
    std::string text = " ";
    char line[64];
    for (int i : order) {
        std::snprintf(line, sizeof line, "4.0K\t/wide/d%06d\r\n", i);
        text += line;
    }
    text += "80M\t/wide\r\n";
    return text;
}

// The textbook insertion: scan the children from the last to the first.
struct ScanNode {
    std::string text;
    std::vector<std::unique_ptr<ScanNode>> children;
};

ScanNode* ScanInsert(ScanNode* parent, const std::string& name) {
    int greater = -1;
    for (int i = static_cast<int>(parent->children.size()) - 1; i >= 0; --i) {
        const std::string& text = parent->children[i]->text;
        if (text == name) return parent->children[i].get();
        if (text > name) greater = i;
    }
    auto node = std::make_unique<ScanNode>();
    node->text = name;
    ScanNode* raw = node.get();
    parent->children.insert(
        greater < 0 ? parent->children.end() : parent->children.begin() + greater, std::move(node));
    return raw;
}

void ScanBuildWide(int count, const std::string& du) {
    ScanNode root;
    ScanNode* wide = ScanInsert(&root, "wide");
    (void)count;
    size_t pos = 0;
    while ((pos = du.find("/wide/", pos)) != std::string::npos) {
        const size_t end = du.find('\r', pos);
        ScanInsert(wide, du.substr(pos + 6, end - pos - 6));
        pos = end;
    }
}

}  // namespace

int main(int argc, char** argv) {
    using namespace slabkit;
    constexpr int kLines = 100000;
    const std::string listing = MakeListing(kLines);
    const std::string du = MakeDu(kLines);
    if (argc == 3 && std::string(argv[1]) == "--write") {
        std::ofstream(std::string(argv[2]) + "/listing.txt", std::ios::binary) << listing;
        std::ofstream(std::string(argv[2]) + "/du.txt", std::ios::binary) << du;
    }

    size_t entries = 0;
    const double parse = Best(5, [&] {
        TEntryList list;
        ParseListing(listing, list);
        entries = list.size();
    });
    size_t nodes = 0;
    const double tree = Best(5, [&] {
        TFolderTree folders;
        AddDuOutputToTree(folders, du);
        nodes = folders.NodeCount();
    });
    std::printf("ParseListing      %7d lines  %8.1f ms  %10.0f lines/s  (%zu entries)\n", kLines,
                parse * 1e3, kLines / parse, entries);
    std::printf("AddDuOutputToTree %7d lines  %8.1f ms  %10.0f lines/s  (%zu nodes)\n", kLines,
                tree * 1e3, kLines / tree, nodes);

    double ours[2], scan[2];
    const int counts[2] = {5000, 20000};
    for (int k = 0; k < 2; ++k) {
        const std::string wide = MakeWideDu(counts[k]);
        ours[k] = Best(5, [&] {
            TFolderTree folders;
            AddDuOutputToTree(folders, wide);
        });
        scan[k] = Best(3, [&] { ScanBuildWide(counts[k], wide); });
        std::printf("wide folder %6d sub-folders: tree %7.2f ms, child-scan reference %8.2f ms\n",
                    counts[k], ours[k] * 1e3, scan[k] * 1e3);
    }
    std::printf(
        "growth 5,000 -> 20,000 sub-folders (linear 4.0, quadratic 16.0): "
        "tree %.1fx, child-scan reference %.1fx\n",
        ours[1] / ours[0], scan[1] / scan[0]);
    return 0;
}
