// Names from outside (a tablet listing, the package list, an archive, a download task,
// the command line) that become local paths must stay inside the folder they are put
// in. Pure functions, any thread.
#pragma once

#include <string_view>

namespace slabkit {

// One entry of a folder: not "", "." or "..", and holding neither "/" nor NUL.
bool IsPlainName(std::string_view name);

// A relative path that never climbs out of its folder: not empty, not starting with
// "/", no ".." component and no NUL. Empty and "." components are allowed.
bool StaysInsideFolder(std::string_view path);

}  // namespace slabkit
