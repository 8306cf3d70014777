// Writing applications and members with bound values.
#include "applications/register/ApplicationStore.h"

#include "storage/Tables.h"
#include "storage/dbf/DbfFormat.h"
#include "storage/dbf/DbfText.h"

#include <QFile>

namespace focuvia::reg {

// Turns an application record into SQL on Cereri and handles the rows of Oameni that belong to it.
// Insert, update and the fit check all read one column list and one value list that are paired
// purely by position, so a column added to one must be added at the same place in the other. The
// fit check dry-runs the field encoding without touching the table. For a new application the row
// is inserted under its NRCRT, and its buffered members are then copied to Oameni under the same
// number, after which the buffer is removed. An invalid date is bound as NULL.
static QVariant dateParam(const QDate& d) { return d.isValid() ? QVariant(d) : QVariant(); }

// The values every write carries, in the order of kWrittenColumns.
QVariantList writtenValues(const Application& a) {
    // Nothing checks the pairing with kWrittenColumns: both hold 44 entries, and a swapped pair
    // would put a value in the wrong column without an SQL error. NRCRT, LUNACRT and NR_DISP stay
    // out because insertApplication sets them itself and an update must not change them.
    return {a.lunadec, a.subsemn, a.cnp, a.localit, a.adresa, a.nrMembri, a.tvenit, a.venitm,
            a.l416, a.asf, a.cuajut, a.sumal, a.titg, a.cnpg, a.furng, a.codclg, a.podg, a.sumag,
            a.tite, a.cnpe, a.furne, a.codcle, a.pode, a.sumae, a.titt, a.cnpt, a.furnt, a.codclt,
            a.sumat, a.cuantum, a.nrLuni, a.total, a.nrCere, dateParam(a.dataCere), a.statut,
            a.cumodif, a.motivr, a.stciv, a.sitscol, a.nrcam, a.asig, a.copii14, a.copii18,
            a.sitprof};
}
static const QStringList kWrittenColumns{
    "LUNADEC", "SUBSEMN", "CNP",    "LOCALIT", "ADRESA",  "NR_MEMBRI", "TVENIT", "VENITM",
    "L416",    "ASF",     "CUAJUT", "SUMAL",   "TITG",    "CNPG",      "FURNG",  "CODCLG",
    "PODG",    "SUMAG",   "TITE",   "CNPE",    "FURNE",   "CODCLE",    "PODE",   "SUMAE",
    "TITT",    "CNPT",    "FURNT",  "CODCLT",  "SUMAT",   "CUANTUM",   "NR_LUNI", "TOTAL",
    "NR_CERE", "DATACERE", "STATUT", "CUMODIF", "MOTIVR", "STCIV",     "SITSCOL", "NRCAM",
    "ASIG",    "COPII14", "COPII18", "SITPROF"};
const QStringList& writtenColumns() { return kWrittenColumns; }

// Goes through the columns in write order and stops at the first misfit, so one call names one
// column even when several are too narrow. Columns other than C, N and F are not tested.
QString unstorableColumn(Database& db, const Workplace& w, const Application& a) {
    const QList<ColumnDef> layout = db.columns(w.table("Cereri"));
    const QVariantList values = writtenValues(a);
    for (int i = 0; i < kWrittenColumns.size(); ++i) {
        const ColumnDef* c = nullptr;
        for (const ColumnDef& d : layout)
            if (d.name.compare(kWrittenColumns[i], Qt::CaseInsensitive) == 0) c = &d;
        const QVariant& v = values[i];
        if (!c || v.isNull() || !v.isValid()) continue;  // a missing column fails the write itself
        if (c->type == 'C') {
            // The width counts bytes after conversion, not UTF-8 bytes. A name of 32 letters with
            // one "ă" is 33 bytes in UTF-8 but 32 in code page 1250, so it fits a width of 32.
            if (int(dbf::utf8To1250(v.toString().toUtf8().constData(), size_t(v.toString().toUtf8().size())).size()) >
                c->width)
                return c->name;
            continue;
        }
        if (c->type != 'N' && c->type != 'F') continue;
        dbf::Field f;
        f.name = c->name;
        f.type = c->type;
        f.width = c->width;
        f.decimals = c->decimals;
        dbf::Value value;
        // The value kind follows the QVariant's type; what is neither floating point nor text,
        // such as a tick or a count, is encoded as an integer.
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) value = dbf::Value::ofReal(v.toDouble());
        else if (v.typeId() == QMetaType::QString) value = dbf::Value::ofText(v.toString().toStdString());
        else value = dbf::Value::ofInt(v.toLongLong());
        // A scratch field of exactly the column's width: only the success of the encoding matters,
        // and the bytes are thrown away.
        std::string bytes(size_t(f.width), ' ');
        if (!dbf::encodeField(f, value, reinterpret_cast<unsigned char*>(bytes.data()), nullptr)) return c->name;
    }
    return {};
}

std::optional<ColumnDigits> columnDigits(Database& db, const Workplace& w, const QString& column) {
    try {
        for (const ColumnDef& c : db.columns(w.table("Cereri"))) {
            if (c.name.compare(column, Qt::CaseInsensitive) != 0) continue;
            if (c.type != 'N' && c.type != 'F') return std::nullopt;
            // the point takes a place of its own; the sign of a negative value one more
            return ColumnDigits{c.decimals > 0 ? c.width - c.decimals - 1 : c.width, c.decimals, c.width};
        }
    } catch (const StorageError&) {
        // no layout to read (missing or damaged table): the editor's own limits stand
    }
    return std::nullopt;
}

// The three leading columns and their three values are put in front of the shared lists in the
// same order, and one mark is made per column, giving 47 marks for 47 values.
void insertApplication(Database& db, const Workplace& w, const Application& a) {
    QStringList cols{"NRCRT", "LUNACRT", "NR_DISP"};
    QVariantList vals{a.nrcrt, a.lunacrt, QString()};
    cols += kWrittenColumns;
    vals += writtenValues(a);
    QStringList marks;
    for (int i = 0; i < cols.size(); ++i) marks << "?";
    db.exec(QStringList{"INSERT INTO " + Database::table(w.table("Cereri")),
                        "(" + cols.join(",") + ")", "VALUES(" + marks.join(",") + ")"},
            vals);
}

// Overwrites the row whatever it holds now; the write that first compares the stored values is
// updateIfUnchanged.
int updateApplication(Database& db, const Workplace& w, const Application& a) {
    QStringList sets;
    for (const QString& c : kWrittenColumns) sets << c + "=?";
    QVariantList vals = writtenValues(a);
    // NRCRT goes last because its mark in the WHERE clause follows all the marks of SET.
    vals << a.nrcrt;
    return db.exec(QStringList{"UPDATE " + Database::table(w.table("Cereri")), "SET " + sets.join(",\n"),
                               "WHERE NRCRT=?"},
                   vals);
}

void deleteApplication(Database& db, const Workplace& w, qint64 nrcrt) {
    db.exec("DELETE FROM " + Database::table(w.table("Cereri")) + " WHERE NRCRT=?", {nrcrt});
    db.exec("DELETE FROM " + Database::table(w.table("Oameni")) + " WHERE NRCRT=?", {nrcrt});
}

std::optional<Application> loadApplication(Database& db, const Workplace& w, qint64 nrcrt) {
    ResultSet rs = db.query("SELECT * FROM " + Database::table(w.table("Cereri")) + " WHERE NRCRT=?", {nrcrt});
    if (rs.isEmpty()) return std::nullopt;
    return Application::fromResult(rs, 0);
}

// Without a buffer table this returns quietly, so an application with no members passes, and a
// second call after a successful move appends nothing.
void moveBufferMembers(Database& db, const Workplace& w, const QString& bufferPath, qint64 nrcrt, qint64 firstNrom) {
    if (!Database::tableExists(bufferPath)) return;
    // ROW_NUMBER starts at 1, hence the - 1: with firstNrom 500, buffer members 2, 5 and 9 become
    // 500, 501 and 502. The caller must have reserved as many numbers as bufferMemberCount gives,
    // since gaps in the buffer are closed. firstNrom is bound before nrcrt because its mark comes
    // first.
    db.exec(QStringList{"INSERT INTO " + Database::table(w.table("Oameni")),
                        "(NROM, NRCRT, TITULAR, CNP, VENIT, CALITATE)",
                        "SELECT ? + ROW_NUMBER() OVER (ORDER BY NROM) - 1, ?, TITULAR, CNP, VENIT, CALITATE",
                        "FROM " + Database::table(bufferPath), "ORDER BY NROM"},
            {firstNrom, nrcrt});
    // Must come after the insert: until then the buffer is the source of these members.
    db.dropTable(bufferPath);
    QFile::remove(bufferPath);
}

qint64 bufferMemberCount(Database& db, const QString& bufferPath) {
    if (bufferPath.isEmpty() || !Database::tableExists(bufferPath)) return 0;
    return db.scalar("SELECT COUNT(*) FROM " + Database::table(bufferPath)).toLongLong();
}

QList<ColumnDef> membersColumns() { return oameniColumns(); }

}  // namespace focuvia::reg
