/*
 * Writes the adults among the month's application members into numbered F2201 XML files in a
 * folder the operator picks. exportF2201 gets the list from f2201Persons, then streams it person
 * by person: begin opens a file and its root element, isAdultOn filters, save closes and commits.
 * The counters for file names and request numbers run on across the files of one run. A file takes
 * its final name at commit, so an error loses the file in progress but keeps those already saved.
 */
#include "reports/agency/F2201Export.h"

#include "applications/fields/Cnp.h"
#include "core/Helpers.h"
#include "storage/ChangeLog.h"
#include "storage/Queries.h"

#include <QDir>
#include <QUrl>
#include <QSaveFile>
#include <QXmlStreamWriter>
#include <cmath>
#include <memory>

namespace focuvia::agency {

// The grouping folds repeated member rows into one, but a person in two applications with
// different numbers or dates comes twice. A blank NR_CERE sorts and groups as 0 and is also read
// as 0. A DATACERE that is not an ISO date becomes an invalid QDate, which is later written as an
// empty attribute.
QList<F2201Person> f2201Persons(Database& db, const Workplace& w, int monthKey) {
    ResultSet rs = db.query(QStringList{
        "SELECT A.TITULAR, A.CNP, B.NR_CERE, B.DATACERE",
        "FROM " + Database::table(w.table("Oameni")) + " A",
        "JOIN " + Database::table(w.table("Cereri")) + " B ON A.NRCRT = B.NRCRT",
        "WHERE B.LUNACRT = ? AND B.STATUT <> 'RESPINS' AND B.STATUT <> 'INCETAT'",
        "GROUP BY A.TITULAR, A.CNP, " + zeroIfBlank("B.NR_CERE") + ", B.DATACERE",
        "ORDER BY " + zeroIfBlank("B.NR_CERE") + ", A.TITULAR"}, {monthKey});
    QList<F2201Person> out;
    for (const auto& r : rs.rows())
        out.push_back({r.at(0).toString(), r.at(1).toString(), r.at(2).toLongLong(),
                       QDate::fromString(r.at(3).toString(), Qt::ISODate)});
    return out;
}

// 216 months are 18 years and the comparison is strict: someone born on 10.05.2006 is still left
// out on 10.05.2024 and listed from the next day. An invalid QDate sorts before valid ones, hence
// the result for a bad code.
bool isAdultOn(const QString& cnp, const QDate& today) {
    return fields::cnpBirthDate(cnp) < today.addMonths(-216);
}

// At noon on 01.01.2024 days is 45292.5, which gives 432755000000, so the value needs 64 bits. One
// unit is 8.64 ms, and a later run starts above an earlier one as long as more time has passed
// than the earlier run's files used up.
qint64 f2201RequestBase(const QDateTime& now) {
    const double days = double(QDate(1899, 12, 30).daysTo(now.date())) + now.time().msecsSinceStartOfDay() / 86400000.0;
    return qint64(std::floor((days - 2017.0) * 10000000.0));
}

namespace {

// Control characters (below 0x20 but tab, line feed and carriage return) left out, as
// the workbooks do: XML cannot hold them.
QString withoutControls(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c.unicode() >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += c;
    return out;
}

// The writer points at the file, so it is declared second and destroyed first. Destroying a
// QSaveFile that was not committed discards what was written.
struct File {
    std::unique_ptr<QSaveFile> file;
    std::unique_ptr<QXmlStreamWriter> x;
};

}  // namespace

// xsi:schemaLocation is a list split at blanks, so a raw blank in the folder name would break the
// pair of namespace and place.
QString schemaLocation(const QString& folder, bool windows) {
    const QString schema = QDir::cleanPath(folder) + "/F2201_1.xsd";
    if (windows) {
        // The form the declaration service knows, "file:/C:/...", with blanks encoded.
        QString path = QDir::fromNativeSeparators(schema);
        while (path.startsWith('/')) path.remove(0, 1);
        // "/" and ":" are exempt from encoding; otherwise "C:/" would turn into "C%3A%2F".
        return "file:/" + QString::fromLatin1(QUrl::toPercentEncoding(path, "/:"));
    }
    return QString::fromLatin1(QUrl::fromLocalFile(schema).toEncoded());
}

QStringList exportF2201(Database& db, const Workplace& w, const QString& fiscalCode, Operator& op, int monthKey,
                        const std::function<QString()>& chooseFolder, const QDateTime& now) {
    // Read before the folder is asked for, so the operator does not choose one for an empty month.
    const QList<F2201Person> persons = f2201Persons(db, w, monthKey);
    if (persons.isEmpty()) {
        op.message("F 2201", "\rNu aveti nicio persoana pe luna curenta!", BtnOK, KindError);
        return {};
    }
    const QString folder = chooseFolder();
    if (folder.isEmpty()) return {};
    op.setProgressText("Generez XML-ul...");
    op.setProgressMaximum(int(persons.size() / 10));
    op.progressShow();
    // Hides the progress window on an exception too. On the normal path progressHide runs a second
    // time when this goes out of scope.
    struct Hide { Operator& op; ~Hide() { op.progressHide(); } } hide{op};

    qint64 request = f2201RequestBase(now);
    QStringList written;
    File cur;
    // The file number comes from written, which grows in save, so save must run before the next
    // begin or the same name would be used again. The first file carries the base plus 1 as its
    // request number.
    auto begin = [&]() {
        const QString path = QDir(folder).filePath(QString("F2201_%1.xml").arg(written.size() + 1));
        cur.file = std::make_unique<QSaveFile>(path);
        if (!cur.file->open(QIODevice::WriteOnly)) throw StorageError("\rNu pot scrie fisierul " + path + "!");
        // The stream writer breaks the line before the root element itself.
        cur.file->write("<?xml version=\"1.0\" encoding=\"utf-8\"?>");
        cur.x = std::make_unique<QXmlStreamWriter>(cur.file.get());
        cur.x->setAutoFormatting(true);
        cur.x->writeStartElement("F2201");
        cur.x->writeAttribute("xmlns", "mfp:anaf:dgti:primarii:formulare:v1");
        cur.x->writeAttribute("xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance");
        cur.x->writeAttribute("xsi:schemaLocation", "mfp:anaf:dgti:primarii:formulare:v1 " + schemaLocation(folder));
        cur.x->writeAttribute("Req_id", QString::number(++request));
        cur.x->writeAttribute("Cui_primarie", fiscalCode);
        cur.x->writeAttribute("Data_creare_mesaj", now.toString("yyyyMMddHHmm"));
    };
    auto save = [&]() {
        cur.x->writeEndElement();
        cur.x->writeEndDocument();
        cur.file->write("\n");
        // The writer's error is tested first, so a damaged document is never committed over an
        // existing file.
        if (cur.x->hasError() || !cur.file->commit())
            throw StorageError("\rNu pot scrie fisierul " + cur.file->fileName() + "!");
        written << cur.file->fileName();
        cur = File{};
    };
    begin();
    const QDate today = now.date();
    qint64 listed = 0;
    for (int i = 0; i < persons.size(); ++i) {
        const int p = i + 1;
        if (p % 501 == 0) {
            save();
            begin();
        }
        const F2201Person& pr = persons[i];
        if (isAdultOn(pr.cnp, today)) {
            cur.x->writeStartElement("persoane");
            cur.x->writeAttribute("cif", withoutControls(pr.cnp));
            cur.x->writeAttribute("motiv", "2");
            cur.x->writeAttribute("nr_dosar", QString::number(pr.nrCere));
            cur.x->writeAttribute("data_dosar", pr.dataCere.toString("dd.MM.yyyy"));
            cur.x->writeAttribute("banci", "0");
            cur.x->writeAttribute("venituri_cu_sume", "1");
            cur.x->writeAttribute("venituri_fara_sume", "0");
            cur.x->writeAttribute("bunuri", "1");
            cur.x->writeEndElement();
            ++listed;
            // Checked after each person, while it is still known whose data caused the error, so
            // the message can name the person and the application.
            if (cur.x->hasError())
                throw StorageError("\rNu pot scrie fisierul " + cur.file->fileName() + "!\rPersoana " +
                                   withoutControls(pr.name) + " din cererea nr. " + QString::number(pr.nrCere) +
                                   " are un caracter care nu poate fi scris in XML.");
        }
        if ((p + 1) % 10 == 0) op.progressStep();
    }
    // Runs even if no member was an adult; the file then holds the root element alone.
    save();
    // Hidden here already, so that the closing message does not appear together with the progress
    // window.
    op.progressHide();
    AddExportLog(db, w, "XML F2201", MonthText(monthKey), listed, "persoane", folder);
    op.message("ANAF F2201", "\rXML a fost creat!\rIncarcati-l in DuckIntegrator!", BtnOK, KindInfo);
    return written;
}

}  // namespace focuvia::agency
