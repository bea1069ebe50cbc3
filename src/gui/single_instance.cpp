#include "gui/single_instance.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

#include "app/paths.h"
#include "gui/qt_paths.h"

namespace pelora {

namespace {

constexpr int CONNECT_LIMIT_MS = 1000;
const QByteArray ACTIVATE = QByteArrayLiteral("activate\n");

}  // namespace

QString single_instance_name() {
    // The data folder is the user's own: its path tells users (and test homes) apart.
    const QByteArray digest =
        QCryptographicHash::hash(qstring_from_path(DATA_DIRECTORY()).toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("pelora-") + QString::fromLatin1(digest.toHex().left(24));
}

SingleInstance::SingleInstance(QString name, QObject* parent) : QObject(parent), name_(std::move(name)) {}

bool SingleInstance::hand_over_to_running() {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (socket.waitForConnected(CONNECT_LIMIT_MS)) {
        socket.write(ACTIVATE);
        socket.waitForBytesWritten(CONNECT_LIMIT_MS);
        socket.disconnectFromServer();
        return true;
    }
    // Nobody answers: a socket file left by a program that ended abruptly goes.
    QLocalServer::removeServer(name_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name_)) return false;  // then more than one may run, as before
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* caller = server_->nextPendingConnection()) {
            const auto read = [this, caller] {
                if (caller->readAll().contains(ACTIVATE.trimmed()) && activate_) activate_();
            };
            connect(caller, &QLocalSocket::readyRead, this, read);
            connect(caller, &QLocalSocket::disconnected, caller, &QObject::deleteLater);
            if (caller->bytesAvailable() > 0) read();
        }
    });
    return false;
}

}  // namespace pelora
