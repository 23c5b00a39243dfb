// Local files named on slabkit-cli's command line (firmware packages, APKs): why one
// cannot be used, found before any tablet work.
#pragma once

#include <string>

namespace slabkit::cli {

enum class InputProblem { None, Missing, NotAFile, Unreadable, Empty };

struct FInputFile {
    InputProblem problem = InputProblem::None;
    std::string reason;  // "is a folder", "Permission denied", ...
};

// Opens the file (without blocking on a FIFO) and reads its first byte.
FInputFile ExamineInputFile(const std::string& path);

// For a firmware package: "找不到文件: PATH", the flash texts for a folder, an unreadable
// file, an empty file or one of no known type, with the path and the reason; empty
// when the file is a firmware image, a ZIP or a RAR.
std::string FirmwareFileProblem(const std::string& path);
// For any other local file: "找不到文件: PATH" or "PATH: reason"; empty when readable.
std::string LocalFileProblem(const std::string& path, bool emptyAllowed = true);

}  // namespace slabkit::cli
