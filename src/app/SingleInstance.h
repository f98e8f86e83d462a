#pragma once

// One running program per user. The first start listens on a local socket in the user's runtime
// folder, readable only by the user; a later start hands its first command-line item to it and
// ends. The listener also checks that each peer runs as the same user before reading anything.

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;
class QLocalSocket;

namespace zb {

class SingleInstance : public QObject {
    Q_OBJECT

  public:
    // The socket of this user: "zembrolite.socket" in the runtime folder (a per-user folder
    // only its owner may enter), or in the temporary folder with the user id in the name.
    static QString defaultSocketName();

    // `received(item, workingDirectory)` gets each handed-over item (empty: only show the window).
    SingleInstance(QString socketName, std::function<void(const QString&)> received,
                   QObject* parent = nullptr);
    ~SingleInstance() override;

    // Sends `item` to a running program; true when one took it.
    static bool handOff(const QString& socketName, const QString& item, int timeoutMilliseconds = 1500);
    // Starts listening (removing a stale socket of a program that ended); false when it cannot.
    bool listen();
    QString socketName() const { return socketName_; }

  private:
    void accept();
    void read(QLocalSocket* socket);

    QString socketName_;
    std::function<void(const QString&)> received_;
    QLocalServer* server_;
};

} // namespace zb
