// One exchange with the remote backup server: connect (TLS, the server's certificate
// verified), send the request file, receive the reply file, disconnect. The framing is
// that of Framing.h; the texts and the order of events are the window's.
#pragma once

#include "core/Workplace.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QSslSocket;

namespace focuvia::remote {

// Where the server is: "host" or "host:port" (port 1235 when absent).
struct ServerAddress {
    QString host;
    quint16 port = 1235;
};

// The address file's text: without surrounding blanks it must hold 7 to 20 characters;
// its first line must be a host name or an IP address with an optional ":port"
// (1..65535). nullopt otherwise.
std::optional<ServerAddress> ParseServerAddress(const QString& text);

// The per-machine "ServerSalvari": one HOST[:PORT] of up to 253 characters (a host name,
// an IPv4 address or an IPv6 address in brackets when a port follows). nullopt otherwise.
std::optional<ServerAddress> ParseServerSetting(const QString& text);

// What a field of a command line may hold: CR, LF, NUL and every other control character
// are dropped (a tab becomes a blank), so a field is always one line of the command file.
QString CleanFieldText(const QString& text);

// Where the server is before an exchange, or why there is none (the error text shown;
// empty: "Nu aveti internet!").
struct AddressLookup {
    std::optional<ServerAddress> address;
    QString error;
    AddressLookup() = default;
    AddressLookup(std::optional<ServerAddress> a) : address(std::move(a)) {}
    AddressLookup(ServerAddress a) : address(std::move(a)) {}
    static AddressLookup refused(QString why) {
        AddressLookup l;
        l.error = std::move(why);
        return l;
    }
};

// The window's own progress panel.
struct ExchangeView {
    std::function<void(const QString&)> status;
    std::function<void(qint64)> maximum;
    std::function<void(qint64)> position;
    std::function<void(bool)> visible;
};

struct ExchangeOptions {
    // The server address before each exchange (the address file); no address: the
    // lookup's error text.
    std::function<AddressLookup()> address;
    // A CA certificate file (PEM) to trust instead of the system's trust store.
    QString caFile;
    // The waiting limit: until the server accepts and until the reply begins to arrive.
    int timeoutMs = 60000;
};

// "095" + e-mail.
QString RemoteUserName(const QString& email);
// The password padded with blanks to 40 characters, then CleanText(PRIMARIA + "/" +
// JUDET), the whole padded with blanks to 140 characters.
QString RemoteRoom(const QString& password, const QString& primaria, const QString& judet);

class RemoteExchange : public QObject {
    Q_OBJECT
public:
    RemoteExchange(const Workplace& w, ExchangeOptions options, ExchangeView view = {});
    ~RemoteExchange() override;

    // RemoteExchange(commands, attachments): true when the reply file exists (its path in
    // *replyPath, in the scratch folder); otherwise *error holds the error text. The
    // request file, and on a failure the reply file, are deleted.
    bool run(const QString& user, const QString& room, const QStringList& commands, const QStringList& attachments,
             QString* replyPath, QString* error);
    // Closing the window: disconnects and ends a wait in progress.
    void stop();
    bool running() const { return running_; }
    // "host:port" of the server the last exchange went to (empty before one).
    QString server() const { return server_; }

private:
    const Workplace& w_;
    ExchangeOptions options_;
    ExchangeView view_;
    bool running_ = false;
    QString server_;
    std::function<void()> stopHook_;
};

}  // namespace focuvia::remote
