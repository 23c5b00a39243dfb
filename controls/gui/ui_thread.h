// "Runs on the user-interface thread": the thread of the application object, where
// every widget, page, dialog and bridge of the window program lives. Classes whose
// headers say "user-interface thread only" check it at the entries a worker could
// reach by mistake (events, messages, message boxes, page calls); workers must go
// through the window's executor instead. Header-only, so every window library (the
// controls, the catalog browsers, the window program) can use it.
#pragma once

#include <QCoreApplication>
#include <QThread>

namespace slabkit {

// True on the application object's thread; false on any other, and before the
// application object exists.
inline bool OnUiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Stops a debug build at once, naming `where`, when called off the user-interface
// thread. Release builds do not check.
inline void AssertOnUiThread(const char* where) {
    Q_ASSERT_X(OnUiThread(), where, "called outside the user-interface thread");
    Q_UNUSED(where);
}

}  // namespace slabkit
