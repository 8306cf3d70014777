/*
 * Writes one month's applications with a TOTAL above 0, with their members, as a single XML
 * document of nested elements whose values are all attributes. Both row sets are read before the
 * output file is opened: the applications first, then the members looked up by the applications'
 * numbers and indexed as runs of rows. One loop over the applications then fills a shared XML
 * buffer, which is emptied into a QSaveFile between records, so the target file is replaced only
 * by the commit at the end. The small writers above the export function decide the text form of
 * numbers, dates and texts, and pass stored UTF-8 bytes straight through where they can.
 */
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
#include <charconv>
#include <cmath>
#include <string>
#include <unordered_map>

namespace focuvia::agency {

// Number text with at most 15 significant digits, so binary noise disappears: 0.1 + 0.2 gives
// "0.3" and 1234.50 gives "1234.5".
QString anpisNumber(double x) {
    // Negative zero also compares equal to 0, so it never comes out as "-0".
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

// Hides the progress on every way out of the export, including the StorageError throws. It keeps a
// reference, so the operator must outlive it.
struct ProgressGuard {
    Operator& op;
    ~ProgressGuard() { op.progressHide(); }
};

// Takes a real date or ISO text: "2023-11-03" gives "03.11.2023". Anything that is not a valid
// date gives an empty text, so the attribute is still written, but empty.
QString dateText(const QVariant& v) {
    const QDate d = v.typeId() == QMetaType::QDate ? v.toDate() : QDate::fromString(v.toString(), Qt::ISODate);
    return d.isValid() ? d.toString("dd.MM.yyyy") : QString();
}

// dateText of the stored date texts, each worked out once (a month's applications share a
// few dozen dates).
struct DateTexts {
    QHash<QByteArray, QByteArray> known;  // UTF-8 of the stored text -> UTF-8 of its dateText
    // Only text cells go through the cache; a cell of another kind is converted directly each
    // time. An unreadable date text is remembered too, with its empty result.
    void write(XmlAttributeWriter& x, const char* name, const KeptRows& rows, int r, int c) {
        if (rows.kind(r, c) != RowView::Text) {
            x.attribute(name, dateText(rows.value(r, c)));
            return;
        }
        const QByteArrayView b = rows.bytes(r, c);
        // This key only borrows the row's bytes for the lookup. The insert below makes its own
        // copy, because the map must not keep a view into the rows.
        const QByteArray key = QByteArray::fromRawData(b.data(), b.size());
        auto it = known.constFind(key);
        if (it == known.cend()) it = known.insert(QByteArray(b.data(), b.size()), dateText(rows.value(r, c)).toUtf8());
        x.attributeUtf8(name, *it);
    }
};

// A whole number as an attribute, written without a QString.
void wholeAttribute(XmlAttributeWriter& x, const char* name, qint64 v) {
    // The longest qint64, with its sign, takes 20 characters. to_chars writes no terminating zero,
    // so the length comes from the returned end pointer.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    x.attributeUtf8(name, QByteArrayView(digits, end - digits));
}

bool isAscii(QByteArrayView b) {
    for (const char c : b)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// A text value as an attribute: the bytes of a text as they are, other values in their
// text form (KeptRows::text).
void textAttribute(XmlAttributeWriter& x, const char* name, const KeptRows& rows, int r, int c) {
    if (rows.kind(r, c) == RowView::Text) x.attributeUtf8(name, rows.bytes(r, c));
    else x.attribute(name, rows.text(r, c));
}

// anpisNumber as an attribute, a whole number written without a QString.
void numberAttribute(XmlAttributeWriter& x, const char* name, double v) {
    // The whole-number test must stay the same as in anpisNumber, or the two paths would write one
    // value differently. Zero is left to anpisNumber, which gives "0".
    if (v != 0 && std::abs(v) < 1e15 && v == std::trunc(v)) {
        wholeAttribute(x, name, qint64(v));
        return;
    }
    x.attribute(name, anpisNumber(v));
}

// The application columns the file uses, in the order of the query.
enum AppColumn {
    A_NRCRT, A_NR_CERE, A_DATACERE, A_CNP, A_SUBSEMN, A_COPII14, A_COPII18, A_NR_MEMBRI, A_LOCALIT, A_ADRESA,
    A_NRCAM, A_TVENIT, A_VENITM, A_FURNE, A_PODE, A_CODCLE, A_TOTAL, A_NR_DISP, A_DATADISP, A_SUMAL, A_SUMAE,
    A_CNPE, A_SUMAG, A_CNPG, A_FURNG, A_PODG, A_CODCLG, A_SUMAT, A_CNPT, A_FURNT, A_CODCLT, A_STCIV, A_SITPROF
};
// The enumerators above are positions in this list: a column added, removed or moved here must
// change in AppColumn at the same place, or values land under the wrong attribute.
const char* const kAppColumns =
    "NRCRT, NR_CERE, DATACERE, CNP, SUBSEMN, COPII14, COPII18, NR_MEMBRI, LOCALIT, ADRESA, NRCAM, TVENIT, VENITM, "
    "FURNE, PODE, CODCLE, TOTAL, NR_DISP, DATADISP, SUMAL, SUMAE, CNPE, SUMAG, CNPG, FURNG, PODG, CODCLG, SUMAT, "
    "CNPT, FURNT, CODCLT, STCIV, SITPROF";
// Positions in the SELECT of the members query in exportAnpisXml; the two must change together.
enum MemberColumn { M_NRCRT, M_TITULAR, M_CNP, M_VENIT, M_CALITATE };

}  // namespace

// Returns the path of the written file, or an empty text when the operator keeps the existing file
// or the month has no matching application; both cases end before anything is written. Failures to
// write throw StorageError.
QString exportAnpisXml(Database& db, const Workplace& w, const Settings& settings, Operator& op,
                       const AnpisInput& in) {
    const QString cif = settings.read("SETARI", "SIRUES");
    const QString fileName = "Date_" + cif + "v2.xml";
    const QString path = QDir(in.folder).filePath(fileName);
    // Asked before any reading, so a refusal costs nothing and leaves the old file as it was.
    if (QFileInfo::exists(path) &&
        op.message("Extragere date ANPIS-XML", "\r Fisierul Date_" + cif + "v2.xml exista!\rDoriti sa-l inlocuim?",
                   BtnDa | BtnNu, KindWarning) != ResultDa)
        return {};
    // The row order set here also fixes the idCerere numbers, which are simply the row position
    // counted from 1.
    const KeptRows apps = db.keep(QStringList{QString("SELECT ") + kAppColumns, "FROM " + Database::table(w.table("Cereri")),
                                              "WHERE LUNACRT = ?", "AND TOTAL > 0", "ORDER BY " + zeroIfBlank("NR_CERE")}
                                      .join('\n'),
                                  {in.monthKey});
    if (apps.rowCount() == 0) {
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
    // Builds a JSON array such as [12,15,40], so that any number of applications travels as one
    // bound parameter.
    for (int r = 0; r < apps.rowCount(); ++r) {
        const qint64 k = apps.integer(r, A_NRCRT);
        if (numbers.size() > 1) numbers += ',';
        numbers += QByteArray::number(k);
    }
    numbers += ']';
    // DISTINCT keeps a repeated number from listing its members twice. Sorting by NRCRT first is
    // what makes each application's members consecutive, which the index below relies on; NROM
    // then orders them inside the run.
    const KeptRows people = db.keep(QStringList{"SELECT o.NRCRT, o.TITULAR, o.CNP, o.VENIT, o.CALITATE",
                                                "FROM (SELECT DISTINCT value FROM json_each(?)) AS j",
                                                "CROSS JOIN " + Database::table(w.table("Oameni")) + " AS o ON o.NRCRT=j.value",
                                                "ORDER BY o.NRCRT, o.NROM"}
                                        .join('\n'),
                                    {QString::fromLatin1(numbers)});
    // application number -> its members, a run of consecutive rows of `people`
    std::unordered_map<qint64, std::pair<int, int>> byApp;
    for (int i = 0; i < people.rowCount(); ++i) {
        const qint64 k = people.kind(i, M_NRCRT) == RowView::Integer ? people.rawInteger(i, M_NRCRT)
                                                                     : people.value(i, M_NRCRT).toLongLong();
        // The pair is half open: members in rows 4, 5 and 6 start as {4, 5} and grow to {4, 7}.
        auto [it, added] = byApp.try_emplace(k, i, i + 1);
        if (!added) it->second.second = i + 1;
    }

    // QSaveFile writes to a temporary file beside the target, so a throw before the commit leaves
    // an existing export unchanged.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw StorageError("\rNu pot scrie fisierul " + path + "!");
    // The document goes to the file in blocks of about a megabyte.
    XmlAttributeWriter x;
    x.setDropControlCharacters(true);
    bool written = true;
    // A failed write is remembered in written and stops later writes, but the buffer is still
    // cleared so it cannot grow. The result is checked once, at the end.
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
    // monthText has the form "11.2023": the year starts at position 3 and the month is the first
    // two characters.
    x.attribute("anul", in.monthText.mid(3, 4));
    x.attribute("luna", in.monthText.left(2));
    const int month = in.monthText.left(2).toInt();
    // The month before the exported one, in two digits: 11 gives "10", 03 gives "02", and January
    // wraps to "12".
    const QString lunav = QString("%1").arg(month <= 1 ? 12 : month - 1, 2, 10, QChar('0'));

    for (int r = 0; r < apps.rowCount(); ++r) {
        // Shorthands for the current application row: text, number and date. Member rows are
        // written with the plain functions instead, since these always read apps.
        auto t = [&](const char* name, int c) { textAttribute(x, name, apps, r, c); };
        auto n = [&](const char* name, int c) { numberAttribute(x, name, apps.number(r, c)); };
        auto d = [&](const char* name, int c) { dates.write(x, name, apps, r, c); };
        // Children are the sum of the two columns and the adults are what remains of NR_MEMBRI: 5
        // members with 1 and 2 children give nrcop 3 and nrmaj 2.
        const qint64 kids = apps.integer(r, A_COPII14) + apps.integer(r, A_COPII18);
        x.startElement("cereri");
        wholeAttribute(x, "idCerere", r + 1);
        n("nrinreg", A_NR_CERE);
        d("datareg", A_DATACERE);
        t("cnpt", A_CNP);
        t("titcont", A_SUBSEMN);
        x.attribute("iban", "");
        x.attribute("banca", "");
        d("datacer", A_DATACERE);
        wholeAttribute(x, "nrcop", kids);
        wholeAttribute(x, "nrmaj", apps.integer(r, A_NR_MEMBRI) - kids);

        x.startElement("cereriAdr");
        t("localitate", A_LOCALIT);
        t("strada", A_ADRESA);
        for (const char* e : {"numar", "bl", "sc", "et", "ap", "sector", "email", "telefon"}) x.attribute(e, "");
        x.attribute("modloc", "casa cu curte");
        n("nrcam", A_NRCAM);
        x.attribute("rjloc", "proprietate personala");
        x.attribute("provloc", "mostenire");
        x.attribute("tiploc", "TIP B");
        x.endElement();

        x.startElement("cereriAprb");
        n("nrmembri", A_NR_MEMBRI);
        n("vt", A_TVENIT);
        n("vm", A_VENITM);
        x.endElement();

        x.startElement("drepturi");
        x.startElement("drepturiAI");
        t("cnpctr", A_CNP);
        x.attribute("tipaj", "electric");
        t("furnizor", A_FURNE);
        t("codabonat", A_PODE);
        t("codloc", A_CODCLE);
        // Guards the division. Otherwise the share of TOTAL in cu1 is written as a percentage: 250
        // of 500 gives "50", and 100 of 300 gives "33.3333333333333".
        if (in.cu1 == 0) x.attribute("procent", "0");
        else numberAttribute(x, "procent", apps.number(r, A_TOTAL) / double(in.cu1) * 100);
        n("valref", A_TOTAL);
        t("nrdisp", A_NR_DISP);
        d("datadisp", A_DATADISP);
        x.endElement();
        // One line per supplement, holding column positions in apps; -1 means there is no such
        // column, and the attribute is then written empty rather than left out.
        struct Sup { int amount; int cnp; const char* tip; int furn; int pod; int cod; };
        static const Sup sups[] = {{A_SUMAL, A_CNP, "lemne", -1, -1, -1},
                                   {A_SUMAE, A_CNPE, "electric", A_FURNE, A_PODE, A_CODCLE},
                                   {A_SUMAG, A_CNPG, "gaz", A_FURNG, A_PODG, A_CODCLG},
                                   {A_SUMAT, A_CNPT, "termica", A_FURNT, -1, A_CODCLT}};
        for (const Sup& sup : sups) {
            // The rounded amount decides whether the supplement appears, so 0.3 yields no element,
            // while suma below carries the stored amount unrounded.
            if (RoundHalfUp(apps.number(r, sup.amount)) <= 0) continue;
            x.startElement("drepturiSup");
            t("cnpctr", sup.cnp);
            x.attribute("tipaj", sup.tip);
            if (sup.furn >= 0) t("furnizor", sup.furn);
            else x.attribute("furnizor", "");
            if (sup.pod >= 0) t("codabonat", sup.pod);
            else x.attribute("codabonat", "");
            if (sup.cod >= 0) t("codloc", sup.cod);
            else x.attribute("codloc", "");
            n("suma", sup.amount);
            t("nrdisp", A_NR_DISP);
            d("datadisp", A_DATADISP);
            x.endElement();
        }
        x.endElement();  // drepturi

        const auto it = byApp.find(apps.integer(r, A_NRCRT));
        // An application without members gets the empty range (0, 0): persoane is still written,
        // with a count and an income of 0.
        const auto [first, last] = it == byApp.end() ? std::pair<int, int>(0, 0) : it->second;
        qint64 income = 0;
        // Each income is rounded before adding, so two members with 100.4 give 200, though each
        // venit attribute keeps 100.4. The sum needs its own pass because it is an attribute of
        // the parent, written before the member elements.
        for (int m = first; m < last; ++m) income += RoundHalfUp(people.number(m, M_VENIT));
        x.startElement("persoane");
        wholeAttribute(x, "nrpersoane", last - first);
        wholeAttribute(x, "venitpers", income);
        for (int m = first; m < last; ++m) {
            x.startElement("persoaneM");
            textAttribute(x, "cnp", people, m, M_CNP);
            bool holder = false;
            // Plain ASCII can be compared as bytes, without building a QString. Other text takes
            // the QString path, where ignoring case also works beyond ASCII.
            const bool plainCalitate = people.kind(m, M_CALITATE) == RowView::Text && isAscii(people.bytes(m, M_CALITATE));
            if (plainCalitate) holder = people.bytes(m, M_CALITATE).compare("beneficiar", Qt::CaseInsensitive) == 0;
            else holder = people.text(m, M_CALITATE).compare("beneficiar", Qt::CaseInsensitive) == 0;
            if (people.kind(m, M_TITULAR) == RowView::Text) {
                // the name is split at its first blank, a byte no other character of UTF-8 holds
                const QByteArrayView name = people.bytes(m, M_TITULAR);
                // "A B C" gives nume "A" and prenume "B C". A name without a blank goes whole into
                // prenume, with nume empty.
                const qsizetype sp = name.indexOf(' ');
                x.attributeUtf8("nume", sp < 0 ? QByteArrayView() : name.first(sp));
                x.attributeUtf8("prenume", sp < 0 ? name : name.sliced(sp + 1));
            } else {
                // Same split for a value not stored as text; keep both branches alike.
                const QString name = people.text(m, M_TITULAR);
                const int sp = name.indexOf(' ');
                x.attribute("nume", sp < 0 ? QString() : name.left(sp));
                x.attribute("prenume", sp < 0 ? name : name.mid(sp + 1));
            }
            x.attribute("tipci", "CI");
            x.attribute("serie", ".");
            x.attribute("nrci", ".");
            x.attribute("elibci", "SPCLEP");
            // STCIV and SITPROF are columns of the application, not of the member, so they are
            // written only for the member marked as beneficiar; the others get empty attributes.
            if (holder) t("stareciv", A_STCIV);
            else x.attribute("stareciv", "");
            if (holder) t("sprof", A_SITPROF);
            else x.attribute("sprof", "");
            x.attribute("hand", "NU");
            if (holder) x.attribute("reltit", "Titular");
            else textAttribute(x, "reltit", people, m, M_CALITATE);
            numberAttribute(x, "venit", people.number(m, M_VENIT));
            x.endElement();
        }
        x.endElement();  // persoane

        x.startElement("venituri");
        x.attribute("lunav", lunav);
        n("vt", A_TVENIT);
        x.startElement("venituriC");
        x.attribute("codv", "31");
        n("sumav", A_TVENIT);
        x.endElement();
        x.endElement();

        x.endElement();  // cereri
        // A character XML cannot hold even so (not a control character): the record is named.
        if (x.hasError())
            throw StorageError("\rNu pot scrie fisierul " + path + "!\rCererea nr. " +
                               anpisNumber(apps.number(r, A_NR_CERE)) + " (" + printable(apps.text(r, A_SUBSEMN)) +
                               ") are un caracter care nu poate fi scris in XML.");
        // Flushing happens only between applications and after the error check above, so the
        // buffer holds at most about 1 MiB plus one application.
        if (x.bytes().size() > (1 << 20)) flush();
    }
    x.endDocument();
    // Sends what remains below the block size; without it the end of the document would be
    // missing.
    flush();
    // The order matters: commit runs only if the XML and all writes succeeded, and otherwise the
    // previous file stays in place.
    if (x.hasError() || !written || !file.commit()) throw StorageError("\rNu pot scrie fisierul " + path + "!");
    // Hidden here so the progress is gone before the closing message; the guard repeats the call
    // on return. The log entry comes after the commit, so it records only a file that was really
    // written.
    op.progressHide();
    AddExportLog(db, w, "XML ANPIS", in.monthText, apps.rowCount(), "cereri", in.folder);
    op.message("Export Date ANPIS", "\rXML-ul a fost creat: Date_" + cif + "v2.xml\rTrimiteti-l la ANPIS!", BtnOK,
               KindInfo);
    return path;
}

}  // namespace focuvia::agency
