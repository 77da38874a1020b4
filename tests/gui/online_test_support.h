// Helpers for the tests of the online windows: a small HTTP server on
// 127.0.0.1 that records what it receives, environment overrides that undo
// themselves, and a way to act inside a modal window.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace OnlineTest {

// Where the update check asks for the newest version's text.
inline const QByteArray kUpdatePath = "/QVR/Updates/NewVersion.txt";

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// A loopback port on which nobody listens (it was free a moment ago).
inline quint16 UnusedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 1;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// HTTP/1.1 server on 127.0.0.1 for GET requests, one request per connection.
// It answers from a table of paths; unknown paths get 404.
class HttpServer : public QObject {
public:
    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "text/plain";
        QList<QPair<QByteArray, QByteArray>> extraHeaders;
        bool stall = false;  // accept the request and never answer
    };
    static Response Reply(int status, const QByteArray& body, const QByteArray& contentType)
    {
        Response response;
        response.status = status;
        response.body = body;
        response.contentType = contentType;
        return response;
    }
    struct Request {
        QByteArray method;
        QByteArray path;
        QList<QPair<QByteArray, QByteArray>> headers;  // as received, in order
        QByteArray Header(const QByteArray& name) const
        {
            for (const auto& [key, value] : headers)
                if (key.compare(name, Qt::CaseInsensitive) == 0)
                    return value;
            return {};
        }
        bool HasHeader(const QByteArray& name) const
        {
            for (const auto& header : headers)
                if (header.first.compare(name, Qt::CaseInsensitive) == 0)
                    return true;
            return false;
        }
    };

    HttpServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Serve(socket); });
            }
        });
    }

    bool Listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 Port() const { return m_server.serverPort(); }
    void Close()
    {
        m_server.close();
        for (QTcpSocket* socket : findChildren<QTcpSocket*>())
            socket->abort();
    }

    void Route(const QByteArray& path, const Response& response) { m_routes[path] = response; }
    QList<Request> Requests;

    QList<Request> RequestsFor(const QByteArray& path) const
    {
        QList<Request> result;
        for (const Request& request : Requests)
            if (request.path == path)
                result.append(request);
        return result;
    }

private:
    void Serve(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        buffer.clear();
        Request request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        Requests.append(request);

        Response response;
        const QByteArray pathOnly = request.path.left(request.path.indexOf('?') < 0
                                                          ? request.path.size()
                                                          : request.path.indexOf('?'));
        if (m_routes.contains(pathOnly))
            response = m_routes.value(pathOnly);
        else
            response = Reply(404, "<html><body>Not found</body></html>", "text/html");
        if (response.stall)
            return;
        QByteArray answer = "HTTP/1.1 " + QByteArray::number(response.status) + " "
                            + (response.status < 400 ? "OK" : "Error") + "\r\n";
        answer += "Content-Type: " + response.contentType + "\r\n";
        answer += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        for (const auto& [key, value] : response.extraHeaders)
            answer += key + ": " + value + "\r\n";
        answer += "Connection: close\r\n\r\n" + response.body;
        socket->write(answer);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QByteArray, Response> m_routes;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

// Opens the dialog with open() (a callable that returns when the window has
// closed, usually its Execute) and runs act() once the window is the active
// modal window. If that does not happen in time, or act() leaves it open,
// the window is closed so that the test cannot hang. Returns whether act ran.
template <typename Open>
bool RunModal(QWidget* dialog, Open open, std::function<void()> act, int timeoutMs = 20000)
{
    bool acted = false;
    QPointer<QWidget> guard(dialog);
    QTimer poll;
    poll.setInterval(10);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!guard)
            return;
        if (QApplication::activeModalWidget() == guard && !acted) {
            acted = true;
            act();
            return;
        }
        if (clock.elapsed() > timeoutMs && guard->isVisible()) {
            ADD_FAILURE() << "modal window still open after " << timeoutMs << " ms";
            guard->close();
        }
    });
    poll.start();
    open();
    poll.stop();
    return acted;
}

} // namespace OnlineTest
