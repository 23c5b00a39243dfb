// Writing a whole buffer to a file descriptor: a file, a pipe to a child program, a
// socket. Any thread.
#pragma once

#include <string_view>

namespace slabkit {

// Writes every byte, going on after short writes and after a signal interrupted the
// call (EINTR). False on any other error, with errno telling which; a reader that has
// gone (EPIPE) never raises SIGPIPE.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace slabkit
