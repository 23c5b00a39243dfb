// One running instance per user. The lock is a lock file named after the instance
// lock "Iwmuo@0371" in the user's runtime folder; the running instance also listens
// on a local socket of that name, which stands for its window: a second instance
// sends it the hand-off record of its first argument (when longer than 10 bytes),
// waits for the one-byte reply and ends without a window.
//
// Thread rules: user-interface thread only. Ownership: the entry point owns the lock
// for the program's whole life.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <memory>
#include <string>

namespace slabkit {

class TSingleInstance : public QObject {
    Q_OBJECT
  public:
    // `name` is the lock name; tests pass their own to stay apart from a real program.
    explicit TSingleInstance(QString name = QString(), QObject* parent = nullptr);
    ~TSingleInstance() override;

    // True for the first instance (it now owns the lock); false when another
    // instance of this user holds it.
    bool Acquire();
    // First instance: start answering second instances. Returns false on failure
    // (hand-offs are then lost, the program runs all the same).
    bool Listen();
    // Second instance: hands `argument` over when it is longer than 10 bytes and a
    // running window answers; waits at most `timeoutMs`. Returns whether it was
    // delivered.
    bool HandOff(const std::string& argument, int timeoutMs = 5000);

    QString ServerName() const { return serverName_; }
    void Release();

  signals:
    // A second instance handed over this text (the bytes before the NUL).
    void ArgumentReceived(const std::string& text);

  private:
    void OnNewConnection();

    QString serverName_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
};

// The per-user folder holding the lock and the socket.
QString InstanceRuntimeFolder();

}  // namespace slabkit
