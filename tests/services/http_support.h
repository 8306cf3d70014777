// A small HTTP server on 127.0.0.1 for the download and suggestion tests: it records each
// request and answers with a scripted status and body (or cuts the body short).
#pragma once

#include <QTcpServer>
#include <QTcpSocket>

namespace focuvia::test {

class HttpTestServer : public QTcpServer {
public:
    int status = 200;
    QByteArray body = "SUCCES";
    qint64 announce = -1;  // Content-Length; -1: the body's size
    QByteArray lastRequest;  // request line and headers
    int requests = 0;

    HttpTestServer() { listen(QHostAddress::LocalHost, 0); }
    QString url(const QString& path = "/sugestii.php") const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
    }
    QByteArray target() const { const auto parts = lastRequest.split(' '); return parts.size() > 1 ? parts[1] : QByteArray(); }

protected:
    void incomingConnection(qintptr handle) override {
        auto* s = new QTcpSocket(this);
        s->setSocketDescriptor(handle);
        auto buffer = std::make_shared<QByteArray>();
        connect(s, &QIODevice::readyRead, this, [this, s, buffer]() {
            *buffer += s->readAll();
            if (!buffer->contains("\r\n\r\n")) return;
            lastRequest = buffer->left(buffer->indexOf("\r\n\r\n"));
            ++requests;
            const qint64 length = announce < 0 ? body.size() : announce;
            s->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: text/plain\r\nContent-Length: " +
                     QByteArray::number(length) + "\r\nConnection: close\r\n\r\n" + body);
            s->disconnectFromHost();
        });
        connect(s, &QAbstractSocket::disconnected, s, &QObject::deleteLater);
    }
};

}  // namespace focuvia::test
