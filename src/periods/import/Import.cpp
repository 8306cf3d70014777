// The imports from the VMG and ASF backups.
#include "periods/import/Import.h"

#include "core/Helpers.h"
#include "periods/import/Vx3Archive.h"
#include "storage/ChangeLog.h"
#include "storage/Counters.h"
#include "storage/Queries.h"
#include "storage/Tables.h"

#include <QFile>
#include <QHash>
#include <QMap>

#include <map>
#include <vector>

namespace focuvia::import {

namespace {

struct Texts {
    const char* scratchFolder;  // TempFolder name
    const char* openTitle;
    const char* openFilter;
    const char* problemTitle;   // damaged archive, storage errors
    const char* logText;
    const char* doneTitle;
    int bucket;
};

const Texts kVmg{"VMG", "Alegeti o Salvare Minvia", "Salvare Minvia (*.KP4 *.kp4)", "Preluare Minvia",
                 "Import date din Minvia.", "Import din Legea 416", kVmgBucket};
const Texts kAsf{"ASF", "Alegeti o Salvare ASF", "Salvare ASF (*.ZR7 *.zr7)", "Preluare ASF", "Import date din ASF.",
                 "Import din ASF", kAsfBucket};

const Texts& textsFor(Kind k) { return k == Kind::Vmg ? kVmg : kAsf; }

QString clean(const QString& s) { return CleanText(s); }

int toInt(const QVariant& v) {
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok ? int(d) : 0;
}

double toNumber(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return 0.0;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok ? d : 0.0;
}

// One application to add, its values by column name, and the members it takes.
struct NewApplication {
    QMap<QString, QVariant> values;
    QVariant sourceId;       // IDCERERE in the source
    QVariant sourceInquiry;  // ASF: the latest IDANCHET
};

struct SourceMember {
    QString name, cnp;
    double income = 0;
    int rudacod = 0;
};

QVariantMap rowMap(const ResultSet& rs, int r) {
    QVariantMap m;
    for (int c = 0; c < rs.columnCount(); ++c) m.insert(rs.columns()[c].toUpper(), rs.value(r, c));
    return m;
}

QString key(const QVariant& v) {
    // Ids come back as integers or as decimals depending on the source's layout.
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok ? QString::number(qint64(d)) : v.toString().trimmed();
}

// The values every imported application has in common.
QMap<QString, QVariant> baseValues(const QVariantMap& src, int bucket, const QString& address) {
    QMap<QString, QVariant> v;
    v["LUNADEC"] = 0;
    v["LUNACRT"] = bucket;
    v["SUBSEMN"] = clean(src.value("NUME").toString());
    v["CNP"] = clean(src.value("CNP").toString());
    v["LOCALIT"] = clean(src.value("LOCALIT").toString());
    v["ADRESA"] = address;
    v["STCIV"] = clean(src.value("STCIV").toString());
    v["SITSCOL"] = clean(src.value("SITSCOL").toString());
    v["CUANTUM"] = 0;
    v["NR_LUNI"] = 5;
    v["TOTAL"] = 0;
    v["NR_DISP"] = QStringLiteral("0");
    v["NR_CERE"] = src.value("CERENR");
    v["DATACERE"] = src.value("CEREDATA");
    v["STATUT"] = QStringLiteral("APROBAT");
    v["SUMAL"] = 0;
    v["SUMAG"] = 0;
    v["SUMAE"] = 0;
    v["SUMAT"] = 0;
    v["COPII14"] = 0;
    v["COPII18"] = 0;
    v["SITPROF"] = QString();
    v["MOTIVR"] = QString();
    return v;
}

bool hasColumn(const QList<ColumnDef>& cols, const char* name) {
    for (const ColumnDef& c : cols)
        if (c.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// What was read from a source: the applications and, by source key, their members.
struct Source {
    std::vector<NewApplication> applications;
    QHash<QString, std::vector<SourceMember>> members;  // VMG: by IDCERERE; ASF: by IDCERERE + "/" + IDANCHET
};

Source readVmg(Database& src, const QString& folder) {
    const QString cereri = Database::table(folder + "/Cereri.dbf");
    const QString anchete = Database::table(folder + "/Anchete.dbf");
    const QString oameni = Database::table(folder + "/Oameni.dbf");
    Source out;

    // The latest inquiry of each application: the last by date when the source keeps
    // one, else the last one recorded.
    const bool dated = hasColumn(src.columns(folder + "/Anchete.dbf"), "LADATA");
    QHash<QString, QVariantMap> inquiry;
    QHash<QString, QString> inquiryDate;
    const ResultSet an = src.query("SELECT IDCERERE, NRCAMERE, POL" + QString(dated ? ", LADATA" : "") + " FROM " +
                                   anchete);
    for (int r = 0; r < an.rowCount(); ++r) {
        const QVariantMap m = rowMap(an, r);
        const QString k = key(m.value("IDCERERE"));
        const QString d = dated ? m.value("LADATA").toString() : QString();
        if (!inquiry.contains(k) || d >= inquiryDate.value(k)) {
            inquiry[k] = m;
            inquiryDate[k] = d;
        }
    }

    const ResultSet cs = src.query(
        "SELECT IDCERERE, CERENR, CEREDATA, NUME, CNP, STR, STRNR, BLOC, SCARA, ETAJ, APART, LOCALIT, NRMEMBRI, " +
            zeroIfBlankSum({"VENITP", "VENITV", "VENITA"}) + " AS TVENIT, STCIV, SITSCOL, ASF FROM " +
            cereri + " WHERE STARE = ? ORDER BY IDCERERE",
        {QStringLiteral("APROBATA")});
    for (int r = 0; r < cs.rowCount(); ++r) {
        const QVariantMap m = rowMap(cs, r);
        NewApplication a;
        a.sourceId = m.value("IDCERERE");
        const QVariantMap inq = inquiry.value(key(a.sourceId));
        a.values = baseValues(m, kVmgBucket,
                              addressFrom(m.value("STR").toString(), m.value("STRNR").toString(),
                                          m.value("BLOC").toString(), m.value("SCARA").toString(),
                                          m.value("ETAJ").toString(), m.value("APART").toString()));
        a.values["NR_MEMBRI"] = m.value("NRMEMBRI");
        a.values["TVENIT"] = toNumber(m.value("TVENIT"));
        a.values["L416"] = QStringLiteral("X");
        a.values["ASF"] = clean(m.value("ASF").toString());
        a.values["NRCAM"] = inq.value("NRCAMERE");
        a.values["ASIG"] = toInt(inq.value("POL")) == 1 ? QStringLiteral("X") : QString();
        a.values["CUAJUT"] = QString();
        a.values["CUMODIF"] = QStringLiteral("X");
        out.applications.push_back(a);
    }

    const ResultSet om = src.query(
        "SELECT IDCERERE, IDOM, NUME, CNPDATA, " + zeroIfBlankSum({"CUANTUMV", "CUANTUMP", "CUANTUMA"}) +
        " AS VENIT, RUDACOD FROM " +
        oameni + " ORDER BY IDCERERE, IDOM");
    for (int r = 0; r < om.rowCount(); ++r) {
        const QVariantMap m = rowMap(om, r);
        out.members[key(m.value("IDCERERE"))].push_back(
            {clean(m.value("NUME").toString()), clean(m.value("CNPDATA").toString()), toNumber(m.value("VENIT")),
             toInt(m.value("RUDACOD"))});
    }
    return out;
}

Source readAsf(Database& src, const QString& folder) {
    const QString cereri = Database::table(folder + "/Cereri.dbf");
    const QString anchete = Database::table(folder + "/Anchete.dbf");
    const QString oameni = Database::table(folder + "/Oameni.dbf");
    Source out;

    // The latest inquiry of each application: the latest date, and of the inquiries of
    // that date the highest IDANCHET. An inquiry without a date never counts.
    struct Latest {
        QString date;
        double id = 0;
        QVariantMap row;
    };
    QHash<QString, Latest> latest;
    const ResultSet an = src.query("SELECT IDANCHET, IDCERERE, LADATA, TMEMBRI FROM " + anchete +
                                   " WHERE LADATA IS NOT NULL");
    for (int r = 0; r < an.rowCount(); ++r) {
        const QVariantMap m = rowMap(an, r);
        const QString k = key(m.value("IDCERERE"));
        const QString d = m.value("LADATA").toString();
        const double id = toNumber(m.value("IDANCHET"));
        auto it = latest.find(k);
        if (it == latest.end() || d > it->date || (d == it->date && id > it->id)) latest[k] = {d, id, m};
    }

    // The members of each application's latest inquiry, in RUDACOD order.
    const ResultSet om = src.query("SELECT IDCERERE, IDANCHET, NUME, CNPDATA, " +
                                   zeroIfBlankSum({"CUANTUMV", "CUANTUMA"}) + " AS VENIT, RUDACOD FROM " +
                                   oameni + " ORDER BY IDCERERE, RUDACOD");
    for (int r = 0; r < om.rowCount(); ++r) {
        const QVariantMap m = rowMap(om, r);
        const QString k = key(m.value("IDCERERE"));
        auto it = latest.constFind(k);
        if (it == latest.cend() || key(m.value("IDANCHET")) != key(it->row.value("IDANCHET"))) continue;
        out.members[k].push_back({clean(m.value("NUME").toString()), clean(m.value("CNPDATA").toString()),
                                  toNumber(m.value("VENIT")), toInt(m.value("RUDACOD"))});
    }

    const ResultSet cs = src.query(
        "SELECT IDCERERE, CERENR, CEREDATA, NUME, CNP, STRADA, STRNR, BLOC, SCARA, ETAJ, APT, LOCALIT, STCIV, "
        "SITSCOL, L416, NRCAMERE, ASIG FROM " +
            cereri + " WHERE STARE = ? ORDER BY IDCERERE",
        {QStringLiteral("ACTIVA")});
    for (int r = 0; r < cs.rowCount(); ++r) {
        const QVariantMap m = rowMap(cs, r);
        const QString k = key(m.value("IDCERERE"));
        // Without an inquiry or without members of it, an application is not imported.
        auto it = latest.constFind(k);
        if (it == latest.cend() || out.members.value(k).empty()) continue;
        NewApplication a;
        a.sourceId = m.value("IDCERERE");
        a.sourceInquiry = it->row.value("IDANCHET");
        a.values = baseValues(m, kAsfBucket,
                              addressFrom(m.value("STRADA").toString(), m.value("STRNR").toString(),
                                          m.value("BLOC").toString(), m.value("SCARA").toString(),
                                          m.value("ETAJ").toString(), m.value("APT").toString()));
        double income = 0;
        for (const SourceMember& sm : out.members.value(k)) income += sm.income;
        a.values["NR_MEMBRI"] = it->row.value("TMEMBRI");
        a.values["TVENIT"] = income;
        a.values["ASF"] = QStringLiteral("X");
        a.values["L416"] = clean(m.value("L416").toString());
        a.values["NRCAM"] = m.value("NRCAMERE");
        a.values["ASIG"] = clean(m.value("ASIG").toString());
        a.values["CUAJUT"] = QStringLiteral("X");
        a.values["CUMODIF"] = QString();
        out.applications.push_back(a);
    }
    return out;
}

QString placeholders(int n) {
    QStringList q;
    for (int i = 0; i < n; ++i) q << QStringLiteral("?");
    return q.join(", ");
}

QString columnList(const QList<ColumnDef>& cols) {
    QStringList names;
    for (const ColumnDef& c : cols) names << c.name;
    return names.join(", ");
}

}  // namespace

QString relationFor(int rudacod) {
    switch (rudacod) {
    case 1: return QStringLiteral("beneficiar");
    case 2:
    case 3: return QStringLiteral("partener");
    case 4: return QStringLiteral("copil");
    default: return QStringLiteral("adult");
    }
}

QString addressFrom(const QString& street, const QString& number, const QString& block, const QString& staircase,
                    const QString& floor, const QString& flat) {
    QString a;
    const std::pair<const char*, const QString*> parts[] = {{"str.", &street},  {" nr.", &number},
                                                            {" bl.", &block},   {" sc.", &staircase},
                                                            {" et.", &floor},   {" ap.", &flat}};
    for (const auto& [label, value] : parts)
        if (!value->trimmed().isEmpty()) a += QLatin1String(label) + value->trimmed();
    return CleanText(a).toUpper();
}

ImportResult importArchive(Kind kind, const QString& archivePath, const Workplace& w, Database& db, Operator& op) {
    const Texts& t = textsFor(kind);
    ImportResult result;
    const QString folder = TempFolder(w, QLatin1String(t.scratchFolder));
    op.setProgressText(QStringLiteral("Desfac baza de date..."));
    op.progressShow();
    vx3::ReadResult read;
    if (!folder.isEmpty())
        read = vx3::unpack(archivePath, folder, {}, [&](int k, int n) {
            op.setProgressMaximum(n);
            op.setProgressPosition(k + 1);
        });
    op.progressHide();
    if (!read.ok) {
        // What is wrong with the archive follows the usual first line.
        const QString why = read.error.isEmpty() ? QString() : "\r(" + read.error + ")";
        op.message(QLatin1String(t.problemTitle), "\rArhiva este defecta!" + why, BtnOK, KindError);
        DeleteFolder(folder);
        return result;
    }
    if (!read.warning.isEmpty()) op.message(QLatin1String(t.problemTitle), "\r" + read.warning, BtnOK, KindWarning);

    const Settings settings(w);
    QString cerScratch, omScratch;
    try {
        op.setProgressText(QStringLiteral("Preluare date..."));
        op.setProgressMaximum(100);
        op.progressShow();

        // Everything is read from the scratch copy before the data folder is touched.
        Source source;
        {
            Database src;
            source = kind == Kind::Vmg ? readVmg(src, folder) : readAsf(src, folder);
        }

        // The new rows go to scratch tables of the data folder's layouts first.
        cerScratch = TempFileName(w, QStringLiteral("ImpC"), QStringLiteral(".dbf"));
        omScratch = TempFileName(w, QStringLiteral("Om"), QStringLiteral(".dbf"));
        if (cerScratch.isEmpty() || omScratch.isEmpty())
            throw StorageError(QStringLiteral("Nu pot crea tabelele de lucru in folderul Temp."));
        const QList<ColumnDef> cCols = cereriColumns(), oCols = oameniColumns();
        db.createTable(cerScratch, cCols);
        db.createTable(omScratch, oCols);
        const QString insertC = "INSERT INTO " + Database::table(cerScratch) + " (" + columnList(cCols) +
                                ") VALUES (" + placeholders(int(cCols.size())) + ")";
        const QString insertO = "INSERT INTO " + Database::table(omScratch) + " (" + columnList(oCols) +
                                ") VALUES (" + placeholders(int(oCols.size())) + ")";

        const int step = kind == Kind::Vmg ? 10 : 50;
        op.setProgressMaximum(int(source.applications.size()) / step);
        struct Taken {
            qint64 id;
            const std::vector<SourceMember>* members;
        };
        std::vector<Taken> taken;
        for (size_t i = 0; i < source.applications.size(); ++i) {
            NewApplication& a = source.applications[i];
            const qint64 id = TakeCounter(settings, QStringLiteral("NRCRT"));
            a.values["NRCRT"] = id;
            QVariantList params;
            for (const ColumnDef& c : cCols) params << a.values.value(c.name);
            db.exec(insertC, params);
            const auto it = source.members.constFind(key(a.sourceId));
            taken.push_back({id, it == source.members.cend() ? nullptr : &it.value()});
            if ((i + 1) % step == 0) op.progressStep();
        }

        op.progressHide();
        op.setProgressText(QStringLiteral("Preluare persoane..."));
        int memberCount = 0;
        for (const Taken& tk : taken) memberCount += tk.members ? int(tk.members->size()) : 0;
        const int mstep = kind == Kind::Vmg ? 20 : 100;
        op.setProgressMaximum(memberCount / mstep);
        op.progressShow();
        int done = 0;
        for (const Taken& tk : taken) {
            if (!tk.members) continue;
            for (const SourceMember& m : *tk.members) {
                const qint64 nrom = TakeCounter(settings, QStringLiteral("NROM"));
                db.exec(insertO, {nrom, tk.id, m.name, m.cnp, m.income, relationFor(m.rudacod)});
                if (++done % mstep == 0) op.progressStep();
            }
        }

        // Into the data folder: the new members and applications, then the previous import
        // of this kind, then every member left without an application.
        const QString cereri = Database::table(w.table("Cereri"));
        const QString oameni = Database::table(w.table("Oameni"));
        db.exec("INSERT INTO " + oameni + " (" + columnList(oCols) + ") SELECT " + columnList(oCols) + " FROM " +
                Database::table(omScratch));
        db.exec("INSERT INTO " + cereri + " (" + columnList(cCols) + ") SELECT " + columnList(cCols) + " FROM " +
                Database::table(cerScratch));
        db.exec("DELETE FROM " + cereri + " WHERE LUNACRT = ? AND NOT (NRCRT IN (SELECT NRCRT FROM " +
                    Database::table(cerScratch) + "))",
                {t.bucket});
        db.exec("DELETE FROM " + oameni + " WHERE NOT (NRCRT IN (SELECT NRCRT FROM " + cereri + "))");

        result.applications = int(taken.size());
        result.members = done;
        result.ok = true;
        op.progressHide();
        AddLog(db, w, QLatin1String(t.logText));
        op.message(QLatin1String(t.doneTitle), QStringLiteral("\rCererile au fost importate cu succes!"), BtnOK,
                   KindInfo);
    } catch (const StorageError& e) {
        op.progressHide();
        op.message(QLatin1String(t.problemTitle), "\r" + e.message(), BtnOK, KindError);
    } catch (const std::exception& e) {
        op.progressHide();
        op.message(QLatin1String(t.problemTitle), "\r" + QString::fromUtf8(e.what()), BtnOK, KindError);
    }
    for (const QString& s : {cerScratch, omScratch}) {
        if (s.isEmpty()) continue;
        try {
            if (Database::tableExists(s)) db.dropTable(s);
        } catch (const StorageError&) {
            QFile::remove(s);
        }
    }
    DeleteFolder(folder);
    return result;
}

ImportResult ImportVmg(const Workplace& w, Database& db, Operator& op) {
    const QString path = op.pickOpenFile(QLatin1String(kVmg.openTitle), QLatin1String(kVmg.openFilter), {});
    if (path.isEmpty()) return {};
    return importArchive(Kind::Vmg, path, w, db, op);
}

ImportResult ImportAsf(const Workplace& w, Database& db, Operator& op) {
    const QString path = op.pickOpenFile(QLatin1String(kAsf.openTitle), QLatin1String(kAsf.openFilter), {});
    if (path.isEmpty()) return {};
    return importArchive(Kind::Asf, path, w, db, op);
}

}  // namespace focuvia::import
