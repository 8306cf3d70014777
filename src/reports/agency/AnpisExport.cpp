#include "reports/agency/AnpisExport.h"

#include "storage/ChangeLog.h"

#include "core/Helpers.h"
#include "reports/agency/XmlAttributeWriter.h"
#include "storage/Queries.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <cmath>
#include <unordered_map>

namespace focuvia::agency {

QString anpisNumber(double x) {
    if (x == 0) return "0";
    // a whole number below 10^15 has the same digits in the general form, without a point
    if (std::abs(x) < 1e15 && x == std::trunc(x)) return QString::number(qint64(x));
    return QString::number(x, 'g', 15);
}

namespace {

// A text for a message: only the characters XML and the message window can show.
QString printable(const QString& text) {
    QString out;
    for (QChar c : text)
        if (c.unicode() >= 0x20 && !c.isSurrogate() && c.unicode() < 0xFFFE) out += c;
    return out;
}

struct ProgressGuard {
    Operator& op;
    ~ProgressGuard() { op.progressHide(); }
};

QString dateText(const QVariant& v) {
    const QDate d = v.typeId() == QMetaType::QDate ? v.toDate() : QDate::fromString(v.toString(), Qt::ISODate);
    return d.isValid() ? d.toString("dd.MM.yyyy") : QString();
}

// dateText of the stored date texts, each worked out once (a month's applications share a
// few dozen dates).
struct DateTexts {
    QHash<QString, QString> known;
    QString of(const QVariant& v) {
        if (v.typeId() != QMetaType::QString) return dateText(v);
        const QString key = v.toString();
        auto it = known.constFind(key);
        if (it == known.cend()) it = known.insert(key, dateText(v));
        return *it;
    }
};

// The forms of ResultSet::text, number and integer for a value already picked by position
// (the export reads some forty values of each of thousands of rows).
QString textOf(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return {};
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        if (d == double(qint64(d)) && std::abs(d) < 1e15) return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    return v.toString();
}
double numberOf(const QVariant& v) { return v.isValid() ? v.toDouble() : 0.0; }
qint64 integerOf(const QVariant& v) {
    if (!v.isValid()) return 0;
    if (v.typeId() == QMetaType::Double) return qint64(std::llround(v.toDouble()));
    return v.toLongLong();
}

// The application columns the file uses, in the order of the query.
enum AppColumn {
    A_NRCRT, A_NR_CERE, A_DATACERE, A_CNP, A_SUBSEMN, A_COPII14, A_COPII18, A_NR_MEMBRI, A_LOCALIT, A_ADRESA,
    A_NRCAM, A_TVENIT, A_VENITM, A_FURNE, A_PODE, A_CODCLE, A_TOTAL, A_NR_DISP, A_DATADISP, A_SUMAL, A_SUMAE,
    A_CNPE, A_SUMAG, A_CNPG, A_FURNG, A_PODG, A_CODCLG, A_SUMAT, A_CNPT, A_FURNT, A_CODCLT, A_STCIV, A_SITPROF
};
const char* const kAppColumns =
    "NRCRT, NR_CERE, DATACERE, CNP, SUBSEMN, COPII14, COPII18, NR_MEMBRI, LOCALIT, ADRESA, NRCAM, TVENIT, VENITM, "
    "FURNE, PODE, CODCLE, TOTAL, NR_DISP, DATADISP, SUMAL, SUMAE, CNPE, SUMAG, CNPG, FURNG, PODG, CODCLG, SUMAT, "
    "CNPT, FURNT, CODCLT, STCIV, SITPROF";
enum MemberColumn { M_NRCRT, M_TITULAR, M_CNP, M_VENIT, M_CALITATE };

}  // namespace

QString exportAnpisXml(Database& db, const Workplace& w, const Settings& settings, Operator& op,
                       const AnpisInput& in) {
    const QString cif = settings.read("SETARI", "SIRUES");
    const QString fileName = "Date_" + cif + "v2.xml";
    const QString path = QDir(in.folder).filePath(fileName);
    if (QFileInfo::exists(path) &&
        op.message("Extragere date ANPIS-XML", "\r Fisierul Date_" + cif + "v2.xml exista!\rDoriti sa-l inlocuim?",
                   BtnDa | BtnNu, KindWarning) != ResultDa)
        return {};
    const ResultSet apps = db.query(QStringList{QString("SELECT ") + kAppColumns,
                                                "FROM " + Database::table(w.table("Cereri")),
                                                "WHERE LUNACRT = ?", "AND TOTAL > 0", "ORDER BY " + zeroIfBlank("NR_CERE")},
                                    {in.monthKey});
    if (apps.isEmpty()) {
        op.message("Export ANPIS", "\rNu aveti nicio cerere aprobata!", BtnOK, KindError);
        return {};
    }
    op.setProgressText("Generez XML-ul...");
    op.progressShow();
    ProgressGuard guard{op};
    // The members of the exported applications only: each application's number reaches
    // its members through the members table's lookup of NRCRT (the numbers lead the join),
    // so the export reads the month's members, not the whole table.
    QByteArray numbers = "[";
    for (const QVariantList& r : apps.rows()) {
        const qint64 k = integerOf(r.at(A_NRCRT));
        if (numbers.size() > 1) numbers += ',';
        numbers += QByteArray::number(k);
    }
    numbers += ']';
    const ResultSet people = db.query(
        QStringList{"SELECT o.NRCRT, o.TITULAR, o.CNP, o.VENIT, o.CALITATE",
                    "FROM (SELECT DISTINCT value FROM json_each(?)) AS j",
                    "CROSS JOIN " + Database::table(w.table("Oameni")) + " AS o ON o.NRCRT=j.value",
                    "ORDER BY o.NRCRT, o.NROM"},
        {QString::fromLatin1(numbers)});
    // application number -> its members, a run of consecutive rows of `people`
    std::unordered_map<qint64, std::pair<int, int>> byApp;
    for (int i = 0; i < people.rowCount(); ++i) {
        auto [it, added] = byApp.try_emplace(people.value(i, M_NRCRT).toLongLong(), i, i + 1);
        if (!added) it->second.second = i + 1;
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw StorageError("\rNu pot scrie fisierul " + path + "!");
    // The document goes to the file in blocks of about a megabyte.
    XmlAttributeWriter x;
    x.setDropControlCharacters(true);
    bool written = true;
    auto flush = [&] {
        written = written && file.write(x.bytes()) == x.bytes().size();
        x.clear();
    };
    DateTexts dates;
    x.startElement("date");
    x.attribute("judet", settings.read("SETARI", "JUDET"));
    x.attribute("cifuat", cif);
    x.attribute("primaria", settings.read("SETARI", "PRIMARIA"));
    x.attribute("nrCereri", QString::number(apps.rowCount()));
    x.attribute("anul", in.monthText.mid(3, 4));
    x.attribute("luna", in.monthText.left(2));
    const int month = in.monthText.left(2).toInt();
    const QString lunav = QString("%1").arg(month <= 1 ? 12 : month - 1, 2, 10, QChar('0'));

    for (int r = 0; r < apps.rowCount(); ++r) {
        const QVariantList& row = apps.row(r);
        auto t = [&](int c) { return textOf(row.at(c)); };
        auto n = [&](int c) { return anpisNumber(numberOf(row.at(c))); };
        auto d = [&](int c) { return dates.of(row.at(c)); };
        const qint64 kids = integerOf(row.at(A_COPII14)) + integerOf(row.at(A_COPII18));
        x.startElement("cereri");
        x.attribute("idCerere", QString::number(r + 1));
        x.attribute("nrinreg", n(A_NR_CERE));
        x.attribute("datareg", d(A_DATACERE));
        x.attribute("cnpt", t(A_CNP));
        x.attribute("titcont", t(A_SUBSEMN));
        x.attribute("iban", "");
        x.attribute("banca", "");
        x.attribute("datacer", d(A_DATACERE));
        x.attribute("nrcop", QString::number(kids));
        x.attribute("nrmaj", QString::number(integerOf(row.at(A_NR_MEMBRI)) - kids));

        x.startElement("cereriAdr");
        x.attribute("localitate", t(A_LOCALIT));
        x.attribute("strada", t(A_ADRESA));
        for (const char* e : {"numar", "bl", "sc", "et", "ap", "sector", "email", "telefon"}) x.attribute(e, "");
        x.attribute("modloc", "casa cu curte");
        x.attribute("nrcam", n(A_NRCAM));
        x.attribute("rjloc", "proprietate personala");
        x.attribute("provloc", "mostenire");
        x.attribute("tiploc", "TIP B");
        x.endElement();

        x.startElement("cereriAprb");
        x.attribute("nrmembri", n(A_NR_MEMBRI));
        x.attribute("vt", n(A_TVENIT));
        x.attribute("vm", n(A_VENITM));
        x.endElement();

        x.startElement("drepturi");
        x.startElement("drepturiAI");
        x.attribute("cnpctr", t(A_CNP));
        x.attribute("tipaj", "electric");
        x.attribute("furnizor", t(A_FURNE));
        x.attribute("codabonat", t(A_PODE));
        x.attribute("codloc", t(A_CODCLE));
        x.attribute("procent", in.cu1 == 0 ? QString("0") : anpisNumber(numberOf(row.at(A_TOTAL)) / double(in.cu1) * 100));
        x.attribute("valref", n(A_TOTAL));
        x.attribute("nrdisp", t(A_NR_DISP));
        x.attribute("datadisp", d(A_DATADISP));
        x.endElement();
        struct Sup { int amount; int cnp; const char* tip; int furn; int pod; int cod; };
        static const Sup sups[] = {{A_SUMAL, A_CNP, "lemne", -1, -1, -1},
                                   {A_SUMAE, A_CNPE, "electric", A_FURNE, A_PODE, A_CODCLE},
                                   {A_SUMAG, A_CNPG, "gaz", A_FURNG, A_PODG, A_CODCLG},
                                   {A_SUMAT, A_CNPT, "termica", A_FURNT, -1, A_CODCLT}};
        for (const Sup& s : sups) {
            if (RoundHalfUp(numberOf(row.at(s.amount))) <= 0) continue;
            x.startElement("drepturiSup");
            x.attribute("cnpctr", t(s.cnp));
            x.attribute("tipaj", s.tip);
            x.attribute("furnizor", s.furn >= 0 ? t(s.furn) : QString());
            x.attribute("codabonat", s.pod >= 0 ? t(s.pod) : QString());
            x.attribute("codloc", s.cod >= 0 ? t(s.cod) : QString());
            x.attribute("suma", n(s.amount));
            x.attribute("nrdisp", t(A_NR_DISP));
            x.attribute("datadisp", d(A_DATADISP));
            x.endElement();
        }
        x.endElement();  // drepturi

        const auto it = byApp.find(integerOf(row.at(A_NRCRT)));
        const auto [first, last] = it == byApp.end() ? std::pair<int, int>(0, 0) : it->second;
        qint64 income = 0;
        for (int m = first; m < last; ++m) income += RoundHalfUp(numberOf(people.value(m, M_VENIT)));
        x.startElement("persoane");
        x.attribute("nrpersoane", QString::number(last - first));
        x.attribute("venitpers", QString::number(income));
        for (int m = first; m < last; ++m) {
            const QVariantList& member = people.row(m);
            const QString name = textOf(member.at(M_TITULAR));
            const int sp = name.indexOf(' ');
            const QString calitate = textOf(member.at(M_CALITATE));
            const bool holder = calitate.compare("beneficiar", Qt::CaseInsensitive) == 0;
            x.startElement("persoaneM");
            x.attribute("cnp", textOf(member.at(M_CNP)));
            x.attribute("nume", sp < 0 ? QString() : name.left(sp));
            x.attribute("prenume", sp < 0 ? name : name.mid(sp + 1));
            x.attribute("tipci", "CI");
            x.attribute("serie", ".");
            x.attribute("nrci", ".");
            x.attribute("elibci", "SPCLEP");
            x.attribute("stareciv", holder ? t(A_STCIV) : QString());
            x.attribute("sprof", holder ? t(A_SITPROF) : QString());
            x.attribute("hand", "NU");
            x.attribute("reltit", holder ? QString("Titular") : calitate);
            x.attribute("venit", anpisNumber(numberOf(member.at(M_VENIT))));
            x.endElement();
        }
        x.endElement();  // persoane

        x.startElement("venituri");
        x.attribute("lunav", lunav);
        x.attribute("vt", n(A_TVENIT));
        x.startElement("venituriC");
        x.attribute("codv", "31");
        x.attribute("sumav", n(A_TVENIT));
        x.endElement();
        x.endElement();

        x.endElement();  // cereri
        // A character XML cannot hold even so (not a control character): the record is named.
        if (x.hasError())
            throw StorageError("\rNu pot scrie fisierul " + path + "!\rCererea nr. " + n(A_NR_CERE) + " (" +
                               printable(t(A_SUBSEMN)) + ") are un caracter care nu poate fi scris in XML.");
        if (x.bytes().size() > (1 << 20)) flush();
    }
    x.endDocument();
    flush();
    if (x.hasError() || !written || !file.commit()) throw StorageError("\rNu pot scrie fisierul " + path + "!");
    op.progressHide();
    AddExportLog(db, w, "XML ANPIS", in.monthText, apps.rowCount(), "cereri", in.folder);
    op.message("Export Date ANPIS", "\rXML-ul a fost creat: Date_" + cif + "v2.xml\rTrimiteti-l la ANPIS!", BtnOK,
               KindInfo);
    return path;
}

}  // namespace focuvia::agency
