// Qt WebEngine in tests: set before the QApplication is made (WebEngine shares the
// application's OpenGL contexts). Chromium refuses to run
// as root with its sandbox, so the sandbox is off only then; and it is kept off the
// network (no background fetches, no component updates).
#pragma once

#include <unistd.h>

#include <QCoreApplication>
#include <cstdlib>

namespace slabkit::testing {

inline void PrepareWebEngine() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS",
           "--disable-background-networking --disable-component-update "
           "--disable-domain-reliability --no-proxy-server",
           0);
}

}  // namespace slabkit::testing
