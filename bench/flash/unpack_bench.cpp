// Unpacks the image of a package the way the pre-flash check does (TDecompress).
//
//   unpack_bench PACKAGE DEST_FOLDER
#include <cstdio>

#include "flash/decompress.h"
#include "foundation/UGlobal.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: unpack_bench PACKAGE DEST_FOLDER\n");
        return 2;
    }
    slabkit::TDecompress job;
    job.ArchiveFile = argv[1];
    job.DestFolder = argv[2];
    std::string image = job.Unpack(slabkit::DetectPackageType(argv[1]));
    if (image.empty() || job.Failed) return 1;
    std::printf("%s\n", image.c_str());
    return 0;
}
