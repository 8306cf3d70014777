// Read-only verification of a table file.
#include "storage/dbf/DbfCheck.h"

#include "core/Platform.h"
#include "storage/dbf/DbfFile.h"
#include "storage/dbf/DbfFormat.h"
#include "storage/dbf/StorageError.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace focuvia::dbf {
namespace {

struct Examined {
    QString damage;             // "" when the table is sound
    bool unreadable = false;    // the header could not be parsed at all
    bool appendPending = false; // an append of this program that died: the next open undoes it
    Header header;
};

// Takes no lock and writes nothing, so it can run on a table in use. The three outcomes are
// unreadable (header left at its defaults), append pending (damage stays empty) and a parsed
// header with or without damage.
Examined examine(const QString& path) {
    Examined x;
    const QString shown = QDir::toNativeSeparators(path);
    platform::File f;
    if (!f.open(path, platform::File::ReadOnly)) {
        x.damage = QString("Tabela \"%1\" nu poate fi deschisa: %2.").arg(shown, f.errorText());
        x.unreadable = true;
        return x;
    }
    const qint64 size = f.size();
    // The header length is a 16-bit field, so one read of this size covers the longest header. A
    // failed read is clamped to 0 bytes and left to parseHeader to judge.
    QByteArray head(65536 + 32, Qt::Uninitialized);
    head.resize(qsizetype(std::max<int64_t>(f.readAt(0, head.data(), size_t(head.size())), 0)));
    try {
        x.header = parseHeader(reinterpret_cast<const unsigned char*>(head.constData()), size_t(head.size()), shown);
    } catch (const StorageError& e) {
        x.damage = e.message();
        x.unreadable = true;
        return x;
    }
    const Header& h = x.header;
    // The division drops the end mark and a partial last record: a 97-byte header, 50-byte records
    // and a size of 348 give 251 / 50 = 5.
    const qint64 whole = size > h.headerLength ? (size - h.headerLength) / h.recordLength : 0;
    // The flag counts only together with surplus records: count 5 with 7 whole records is pending,
    // while a set flag with count 5 and 5 records goes on to the count check below.
    x.appendPending = head.size() > DbfFile::kAppendFlagAt && head[DbfFile::kAppendFlagAt] != 0 &&
                      qint64(h.recordCount) < whole;
    if (x.appendPending) return x;
    int atEnd = -1;
    const qint64 end = qint64(h.headerLength) + qint64(h.recordCount) * h.recordLength;
    char c = 0;
    // -1 stands for no byte after the counted records. The unsigned cast keeps a 0xFF byte at 255,
    // which would otherwise read as -1.
    if (end < size && f.readAt(end, &c, 1) == 1) atEnd = static_cast<unsigned char>(c);
    const QString what = countDamage(h.recordCount, whole, atEnd);
    if (!what.isEmpty()) x.damage = QString("Tabela \"%1\" este deteriorata: %2.").arg(shown, what);
    return x;
}

}  // namespace

QString tableDamage(const QString& path) { return examine(path).damage; }

CheckResult checkTable(const QString& path) {
    CheckResult r;
    const QString shown = QDir::toNativeSeparators(path);
    const Examined x = examine(path);
    // Must come before the header is used, as it was never filled in; rows stays 0.
    if (x.unreadable) {
        r.problems << x.damage;
        return r;
    }
    const Header& h = x.header;
    r.rows = h.recordCount;
    if (!x.damage.isEmpty()) r.problems << x.damage;
    if (x.appendPending)
        r.problems << QString("Tabela \"%1\" are o adaugare intrerupta; va fi anulata la urmatoarea deschidere.")
                          .arg(shown);
    // The deletion flag of every whole record: live and deleted rows are told apart.
    QFile f(path);
    if (h.recordLength > 0 && f.open(QIODevice::ReadOnly) && f.seek(h.headerLength)) {
        const qint64 whole = f.size() > h.headerLength ? (f.size() - h.headerLength) / h.recordLength : 0;
        // A damaged count may exceed the file: 1000 declared with 600 present scans 600.
        const qint64 n = std::min<qint64>(qint64(h.recordCount), whole);
        // About 1 MiB a read in whole records, at least one: length 300 gives 3495.
        const qint64 perRead = std::max<qint64>(1, (1 << 20) / h.recordLength);
        for (qint64 done = 0; done < n;) {
            const qint64 take = std::min(perRead, n - done);
            const QByteArray block = f.read(take * h.recordLength);
            if (block.size() < take * h.recordLength) break;
            for (qint64 i = 0; i < take; ++i)
                if (block.at(i * h.recordLength) == '*') ++r.deleted;
            done += take;
        }
    }
    if (QFileInfo::exists(DbfFile::journalPath(path)))
        r.problems << QString("Tabela \"%1\" are o modificare intrerupta (jurnalul \"%2\"); "
                              "va fi anulata la urmatoarea deschidere.")
                          .arg(shown, QFileInfo(DbfFile::journalPath(path)).fileName());
    if (h.hasMemo()) {
        // The folder is listed so that the memo file matches in any letter case; either extension
        // will do.
        const QFileInfo fi(path);
        bool found = false;
        for (const QString& e : fi.dir().entryList(QDir::Files))
            if (e.compare(fi.completeBaseName() + ".dbt", Qt::CaseInsensitive) == 0 ||
                e.compare(fi.completeBaseName() + ".fpt", Qt::CaseInsensitive) == 0)
                found = true;
        if (!found) r.problems << QString("Tabela \"%1\": fisierul memo (.dbt) lipseste.").arg(shown);
    }
    return r;
}

}  // namespace focuvia::dbf
