/*
 * Downloads a URL into a file and finds the backup server's address from the per-machine settings.
 * The download runs a local event loop around an asynchronous reply, so the caller gets a plain
 * blocking call: blocks are written as they arrive, the first failure is kept in one shared
 * result, and a partial file is removed at the end. The address lookup prefers a directly
 * configured server; otherwise it downloads the address file to a temporary path, reads it back,
 * deletes it and hands the text to the parser.
 */
#include "services/http/Download.h"

#include "core/Helpers.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace focuvia::http {

int DownloadToFile(const QString& url, const QString& path, const DownloadOptions& options) {
    const QUrl u(url.trimmed(), QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    // Plain http passes only while httpsOnly is off. An empty text, a URL without a host or a
    // scheme such as ftp ends here, before any network object exists.
    if (!u.isValid() || u.host().isEmpty() || (scheme != "https" && (scheme != "http" || options.httpsOnly)))
        return DownloadNoConnection;
    QNetworkAccessManager net;
    // Redirects from http to https are followed, but not from https to http, so an httpsOnly
    // download stays on https to the end.
    net.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    net.setCache(nullptr);
    QNetworkRequest request(u);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Sugestii"));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Pragma", "no-cache");
    request.setTransferTimeout(options.timeoutMs);

    QFile file(path);
    int result = DownloadOk;
    bool opened = false;
    QEventLoop loop;
    QNetworkReply* reply = net.get(request);
    // Runs on each readyRead and once more after the loop. The file is opened, and so truncated,
    // only after the status and error check: a 404 leaves an earlier file at path as it was.
    auto drain = [&]() {
        if (result != DownloadOk) return;
        if (!opened) {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status >= 400 || reply->error() != QNetworkReply::NoError) {
                result = DownloadNoConnection;
                // result is set before abort(), so a slot run from inside the abort sees the
                // failure and the later error check does not replace it.
                reply->abort();
                return;
            }
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                result = DownloadCannotCreate;
                reply->abort();
                return;
            }
            opened = true;
        }
        char block[1024];
        for (;;) {
            const qint64 n = reply->read(block, sizeof block);
            if (n <= 0) break;
            if (file.write(block, n) != n) {
                result = DownloadCannotCreate;
                reply->abort();
                return;
            }
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&]() {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 400 && result == DownloadOk) {
            result = DownloadNoConnection;
            reply->abort();
        }
    });
    QObject::connect(reply, &QIODevice::readyRead, &loop, drain);
    QObject::connect(reply, &QNetworkReply::finished, &loop, [&]() { loop.quit(); });
    // A reply that has already finished would not emit finished again, and the loop would wait for
    // ever.
    if (!reply->isFinished()) loop.exec();
    if (result == DownloadOk) {
        if (reply->error() != QNetworkReply::NoError) {
            result = DownloadNoConnection;
        } else {
            drain();  // the rest, and an empty body still makes the file
        }
    }
    reply->deleteLater();
    if (opened) file.close();
    // Without opened, a file that was there before and could not be opened would be deleted.
    if (result != DownloadOk && opened) file.remove();
    return result;
}

std::optional<remote::ServerAddress> FetchServerAddress(const Workplace& w, const Settings& settings,
                                                        const DownloadOptions& options) {
    return LookupServerAddress(w, settings, options).address;
}

remote::AddressLookup LookupServerAddress(const Workplace& w, const Settings& settings, const DownloadOptions& options) {
    const QString direct = settings.readLocal(QString::fromLatin1(kServerKey)).trimmed();
    if (!direct.isEmpty()) {
        // A malformed direct setting is refused at once; the address file is not tried in its
        // place.
        if (auto a = remote::ParseServerSetting(direct)) return *a;
        return remote::AddressLookup::refused(QStringLiteral("Adresa serverului nu este corecta"));
    }
    const QString url = settings.readLocal(QString::fromLatin1(kAddressFileUrlKey)).trimmed();
    if (url.isEmpty()) return remote::AddressLookup::refused(QStringLiteral("Serverul de salvari nu este configurat"));
    const QString path = TempFileName(w, QStringLiteral("Down"), QStringLiteral(".txt"));
    if (path.isEmpty()) return {};
    DownloadOptions o = options;
    // Set on a copy, whatever the caller passed: the address file is not fetched over plain http.
    o.httpsOnly = true;
    if (DownloadToFile(url, path, o) != DownloadOk) return {};
    QFile f(path);
    QString text;
    if (f.open(QIODevice::ReadOnly)) text = QString::fromUtf8(f.read(4096));
    f.close();
    QFile::remove(path);
    return remote::ParseServerAddress(text);
}

}  // namespace focuvia::http
