// Starting child programs from an argument vector (posix_spawn, never a shell) and
// watching them end. Used by the command runner, TCommandLine and the launchers only.
//
// Every pipe end this process keeps is close-on-exec, so a child started on another
// thread at the same moment never inherits (and holds open) a pipe it does not own.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace slabkit {

enum class ChildInput { Null, Pipe };            // /dev/null or a pipe we write into
enum class ChildOutput { Pipe, Null, Inherit };  // stdout+stderr on one pipe, discarded, or ours

struct SpawnOptions {
    ChildInput input = ChildInput::Null;
    ChildOutput output = ChildOutput::Pipe;
    bool newSession = false;  // detached launches leave our session and process group
};

// One started child. Owns its descriptors; the destructor closes them but neither
// waits for nor ends the child (see Reap/ReapInBackground).
class ChildProcess {
  public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts argv[0] (a path, see ResolveProgram) with the given options. Returns false
    // when the program cannot be started; `error` then holds the errno value.
    bool Start(const std::vector<std::string>& argv, const SpawnOptions& options, int& error);

    pid_t Pid() const { return pid_; }
    int Output() const { return output_; }  // read end of stdout+stderr, or -1
    int Input() const { return input_; }    // write end of stdin, or -1
    // Descriptor that becomes readable when the child ends, or -1 when the kernel has none.
    int ExitFd() const { return exitFd_; }
    void CloseOutput();
    void CloseInput();

    bool Exited() const { return exited_; }
    // Reaps the child if it has ended; true once it has.
    bool PollExit();
    // Waits for the end without limit.
    void WaitExit();
    // Hands a still-running child to a background reaper (no zombie is left behind).
    // An output pipe still open goes with it: the reaper keeps reading and discarding
    // what the child writes, so the child neither stalls on a full pipe nor dies of
    // SIGPIPE on a closed one, and it finishes its work.
    void Detach();
    // Ends the child at once (SIGKILL) and reaps it.
    void Kill();

  private:
    pid_t pid_ = -1;
    int output_ = -1;
    int input_ = -1;
    int exitFd_ = -1;
    bool exited_ = false;
};

}  // namespace slabkit
