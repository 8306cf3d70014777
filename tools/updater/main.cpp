// focuvia-updater PRODUCT VERSION COUNTY LOCALITY: started by the program at every start
// from its program folder (as "UpGrade"), never waited for. With no update address in
// the per-machine settings ("UPDATEURL" in section "95" of DOD.dII) it ends at once.
// Otherwise it fetches "<address>?produs=..&versiune=..&judet=..&localitate=.." over
// HTTPS into "UpFocuvia" with its detached signature "UpFocuvia.sig" beside it; the
// program runs the update at its next start only when that signature verifies.
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include "core/Settings.h"
#include "core/Workplace.h"

namespace {

QString updateAddress() {
    const QStringList folders = focuvia::machineSettingsCandidates();
    for (const QString& folder : folders) {
        const QString value = focuvia::ini::read(folder + "/DOD.dII", "95", "UPDATEURL").trimmed();
        if (!value.isEmpty()) return value;
    }
    return {};
}

// Downloads url into path (replacing it only when complete); false on any error.
bool fetch(QNetworkAccessManager& net, const QUrl& url, const QString& path) {
    QNetworkRequest request(url);
    request.setTransferTimeout(60000);
    QNetworkReply* reply = net.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) return false;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return false;
    out.write(reply->readAll());
    return out.commit();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString address = updateAddress();
    if (address.isEmpty()) return 0;  // no update source configured on this computer
    QUrl url(address);
    if (!url.isValid() || url.scheme() != "https") return 1;
    QUrlQuery query;
    const char* names[] = {"produs", "versiune", "judet", "localitate"};
    for (int i = 0; i < 4 && i < args.size(); ++i) query.addQueryItem(names[i], args.at(i));
    url.setQuery(query);
    QNetworkAccessManager net;
    const QString folder = QDir::currentPath();
    QUrl sigUrl = url;
    sigUrl.setPath(url.path() + ".sig");
    if (!fetch(net, sigUrl, folder + "/UpFocuvia.sig.part")) return 1;
    if (!fetch(net, url, folder + "/UpFocuvia.part")) return 1;
    QFile::remove(folder + "/UpFocuvia.sig");
    QFile::remove(folder + "/UpFocuvia");
    if (!QFile::rename(folder + "/UpFocuvia.sig.part", folder + "/UpFocuvia.sig")) return 1;
    if (!QFile::rename(folder + "/UpFocuvia.part", folder + "/UpFocuvia")) return 1;
    return 0;
}
