// One QVR window per user. The first start listens on a local socket in the
// user's runtime folder; a later start hands its request to it and leaves.
#pragma once

#include "gui/start_request.h"

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace qvr {

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    // The socket's path; by default in the user's runtime folder
    // ($XDG_RUNTIME_DIR), which only the user can enter.
    explicit TSingleInstance(const QString& socketPath = DefaultSocketPath(), QObject* parent = nullptr);
    ~TSingleInstance() override;
    static QString DefaultSocketPath();

    enum TStart {
        First,      // no QVR ran: this one now takes the requests of later starts
        HandedOver, // a running QVR took the request: this start is over
        Alone       // neither could be done (said in *problem): run without taking requests
    };
    TStart Start(const TStartRequest& request, QString* problem);

signals:
    // A later start's request, delivered after that start was answered.
    void Received(const TStartRequest& request);

private:
    bool HandOver(QLocalSocket& socket, const TStartRequest& request, QString* problem);
    void Accept();
    void ReadRequest(QLocalSocket* socket);

    QString fPath;
    QLocalServer* fServer = nullptr;
};

} // namespace qvr
