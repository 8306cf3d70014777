/*
 * Carries a suggestion from the dialog's fields to the maker's endpoint and reports how it went.
 * One SuggestionFields object passes through the steps: InitialFields fills it from the settings,
 * Send has BuildQuery check it before the download, and ReportResult takes the SendResult with the
 * same object. What ReportResult stores after a success is what InitialFields reads at the next
 * opening. Send itself writes no setting and shows no result message, so the caller has to hand
 * its result on.
 */
#include "services/suggestions/Suggestions.h"

#include "core/Helpers.h"

#include <QFile>
#include <QStringList>

namespace focuvia::suggestions {

SuggestionFields InitialFields(const Settings& s, const QString& keptText) {
    SuggestionFields f;
    f.nume = s.readLocal(QStringLiteral("SugestieNume"));
    f.comuna = s.readLocal(QStringLiteral("SugestieComuna"));
    // A stored locality of blanks alone counts as missing. With PRIMARIA "Dej" and JUDET "Cluj"
    // the fallback ends, after the cut and the capitals below, as "DEJ / DEJ / CLUJ".
    if (f.comuna.trimmed().isEmpty()) {
        const QString primaria = s.read(QStringLiteral("SETARI"), QStringLiteral("PRIMARIA"));
        f.comuna = primaria + " / " + primaria + " / " + s.read(QStringLiteral("SETARI"), QStringLiteral("JUDET"));
    }
    f.comuna = f.comuna.left(60).toUpper();
    f.nume = f.nume.left(60);
    f.telefon = s.readLocal(QStringLiteral("Telefon_fax")).left(10).toUpper();
    f.mail = s.readLocal(QStringLiteral("Mail")).left(60);
    f.produs = keptText;
    return f;
}

QString EncodeQueryValue(const QString& value) {
    QString out;
    for (const char c : value.toUtf8()) {
        // char may be signed; the cast keeps bytes above 127 positive for the range tests and the
        // hex digits. "ă" is the bytes C4 83 and gives "%C4%83"; a line feed is padded to "%0A".
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '.' ||
            u == '_' || u == '~')
            out += QChar(u);
        else if (u == ' ')
            out += '+';
        else
            out += QStringLiteral("%%1").arg(u, 2, 16, QChar('0')).toUpper();
    }
    return out;
}

// The first failed check ends the work with its hint. The name and telephone cleaned up to then
// stay cleaned in f, which is also how ReportResult later stores them.
QString BuildQuery(Operator& op, SuggestionFields& f, const SuggestionWidgets& widgets) {
    f.nume = CleanText(f.nume);
    if (f.nume.size() <= 2) {
        op.problemHint(QStringLiteral("Nume incorect!"), widgets.nume);
        return {};
    }
    f.telefon = CleanText(f.telefon);
    if (!IsValidPhone(f.telefon)) {
        op.problemHint(QStringLiteral("Telefon incorect!"), widgets.telefon);
        return {};
    }
    if (!IsValidEmail(f.mail)) {
        op.problemHint(QStringLiteral("Email incorect!"), widgets.mail);
        return {};
    }
    // The pair "\r\n" must go first: replacing the lone "\r" first would turn each pair into two
    // breaks and add empty lines.
    QStringList lines = QString(f.produs).replace("\r\n", "\n").replace('\r', '\n').split('\n');
    for (QString& l : lines) l = CleanText(l);
    // The length rule counts the six characters of the encoded line break between lines.
    const QString joined = lines.join(QStringLiteral("%0D%0A"));
    // n lines hold n - 1 breaks of six characters, so the test asks for at least 10 characters of
    // text whatever n is: two lines of 5 give 16, and the limit is 6 * 2 + 4 = 16.
    if (joined.size() < 6 * lines.size() + 4) {
        op.problemHint(QStringLiteral("Sugestia dvs e prea scurta!"), widgets.produs);
        return {};
    }
    auto pair = [](const char* key, const QString& value) {
        return QString::fromLatin1(key) + "=" + EncodeQueryValue(value);
    };
    // The lines are joined with real breaks here because pair() encodes them; passing joined would
    // encode its percent signs again, as "%250D%250A".
    return QStringList{pair("nume", CleanText(QStringLiteral("Focuvia : ") + f.nume)),
                       pair("comuna", CleanText(f.comuna)), pair("telefon_fax", f.telefon),
                       pair("mail", CleanText(f.mail)), pair("produs", lines.join(QStringLiteral("\r\n")))}
        .join('&');
}

SendResult Send(const Workplace& w, const Settings& settings, Operator& op, SuggestionFields& f,
                const SuggestionWidgets& widgets, const http::DownloadOptions& options) {
    const QString query = BuildQuery(op, f, widgets);
    // A query that passed the checks holds at least its keys, so empty can only mean a refused
    // field.
    if (query.isEmpty()) return SendResult::Invalid;
    const QString endpoint = settings.readLocal(QString::fromLatin1(http::kSuggestionUrlKey)).trimmed();
    op.setProgressText(QStringLiteral("Transmit mesajul..."));
    op.setProgressMaximum(2);
    op.setProgressPosition(1);
    op.progressShow();
    bool sent = false;
    // The query is appended after a "?", so an endpoint with its own "?" would get a second one,
    // and after a "#" the query would belong to the fragment, which is not sent to the server.
    if (!endpoint.isEmpty() && !endpoint.contains('?') && !endpoint.contains('#')) {
        const QString path = w.programFolder + "/rezultat.txt";
        if (http::DownloadToFile(endpoint + "?" + query, path, options) == http::DownloadOk) {
            QFile file(path);
            QString answer;
            if (file.open(QIODevice::ReadOnly)) {
                const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
                for (const QString& l : lines) answer += CleanText(l);
                file.close();
            }
            QFile::remove(path);
            sent = answer.contains(QStringLiteral("SUCCES"));
        }
    }
    // Every path after progressShow() comes through here, so the progress window is also hidden
    // when nothing was sent.
    op.setProgressPosition(2);
    op.progressHide();
    return sent ? SendResult::Sent : SendResult::NotSent;
}

// Invalid matches neither branch: nothing is stored or shown, as BuildQuery has already given its
// hint.
void ReportResult(const Settings& settings, Operator& op, SendResult result, SuggestionFields& f) {
    if (result == SendResult::Sent) {
        settings.writeLocal(QStringLiteral("SugestieNume"), f.nume);
        settings.writeLocal(QStringLiteral("Telefon_fax"), f.telefon);
        settings.writeLocal(QStringLiteral("Mail"), f.mail);
        settings.writeLocal(QStringLiteral("SugestieComuna"), f.comuna);
        f.produs.clear();
        op.message(QStringLiteral("Transmitere Sugestie"),
                   QStringLiteral("Mesajul a fost transmis!\rRaspunsul il veti primi in curand in emailul dvs. sau la "
                                  "telefon.\rVa multumim!"),
                   BtnOK, KindInfo);
    } else if (result == SendResult::NotSent) {
        op.message(QStringLiteral("Transmitere Sugestie"),
                   QStringLiteral("Mesajul nu poate fi transmis!\rVerificati daca aveti internet sau daca nu ati "
                                  "restrictionat accesul la internet al programului!"),
                   BtnOK, KindError);
    }
}

}  // namespace focuvia::suggestions
