#pragma once
// One running program per user: a second start asks the first one to bring its
// window to the front and ends, instead of opening a second writer of the same
// profile database. The two meet on a local socket named after the user.
#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;

namespace pelora {

// The socket's name for the current user (by default from the data folder's path).
QString single_instance_name();

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString name = single_instance_name(), QObject* parent = nullptr);

    // True when another instance answered: it was asked to come to the front,
    // and this one should end. Otherwise this instance starts listening.
    bool hand_over_to_running();

    // Called when a later start asks this instance to come to the front.
    void on_activation_requested(std::function<void()> activate) { activate_ = std::move(activate); }

private:
    QString name_;
    QLocalServer* server_ = nullptr;
    std::function<void()> activate_;
};

}  // namespace pelora
