// How workers report: every event a worker raises is handed to an Executor, which
// decides on which thread it runs. The window's executor queues onto the UI thread
// (in order); tests and the command-line front-end run events inline.
#pragma once

#include <functional>

namespace slabkit {

using Task = std::function<void()>;
using Executor = std::function<void(Task)>;

// Runs each event at once on the worker's own thread.
inline Executor InlineExecutor() {
    return [](Task task) { task(); };
}

}  // namespace slabkit
