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

CheckResult checkTable(const QString& path) {
    CheckResult r;
    const QString shown = QDir::toNativeSeparators(path);
    platform::File f;
    if (!f.open(path, platform::File::ReadOnly)) {
        r.problems << QString("Tabela \"%1\" nu poate fi deschisa: %2.").arg(shown, f.errorText());
        return r;
    }
    const qint64 size = f.size();
    QByteArray head(65536 + 32, Qt::Uninitialized);
    head.resize(qsizetype(std::max<int64_t>(f.readAt(0, head.data(), size_t(head.size())), 0)));
    Header h;
    try {
        h = parseHeader(reinterpret_cast<const unsigned char*>(head.constData()), size_t(head.size()), path);
    } catch (const StorageError& e) {
        r.problems << e.message();
        return r;
    }
    r.rows = h.recordCount;
    int sum = 1;
    for (const auto& fd : h.fields) sum += fd.width;
    if (sum != h.recordLength)
        r.problems << QString("Tabela \"%1\": lungimea inregistrarii (%2) difera de suma coloanelor (%3).")
                          .arg(shown)
                          .arg(h.recordLength)
                          .arg(sum);
    const qint64 whole = size > h.headerLength ? (size - h.headerLength) / h.recordLength : 0;
    if (qint64(h.recordCount) > whole)
        r.problems << QString("Tabela \"%1\" declara %2 inregistrari, dar fisierul are doar %3 intregi.")
                          .arg(shown)
                          .arg(h.recordCount)
                          .arg(whole);
    if (QFileInfo::exists(DbfFile::journalPath(path)))
        r.problems << QString("Tabela \"%1\" are o modificare intrerupta (jurnalul \"%2\"); "
                              "va fi anulata la urmatoarea deschidere.")
                          .arg(shown, QFileInfo(DbfFile::journalPath(path)).fileName());
    if (h.hasMemo()) {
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
