// The register's knowledge of the month's applications between reads.
#include "applications/register/MonthIndex.h"

#include "core/Platform.h"
#include "storage/dbf/DbfFile.h"

#include <QFileInfo>
#include <algorithm>
#include <map>

namespace focuvia::reg {

namespace {

// Remembers, for each table file and month, the applications last read together with the file
// state they were read at. A question first compares that state with the file's present one: equal
// means the answer comes from memory, different means a narrow query. monthEntries and seedMonth
// fill the memory, and noteMonthWrite carries it across the program's own write. States are taken
// before the rows are read, so a write in between shows up as a difference and never passes as
// current.
struct Known {
    FileState state;
    std::vector<MonthEntry> entries;
};

// Shared by the whole process. Adding another month leaves references to existing entries valid,
// but a new read or a noted write of the same month changes the list behind them.
std::map<QString, Known>& known() {
    static std::map<QString, Known> all;
    return all;
}

// The absolute path makes different spellings of the same folder meet in one entry. Each month has
// its own state, although all months of a folder share one file.
QString keyOf(const Workplace& w, int monthKey) {
    return QFileInfo(Database::resolvePath(w.table("Cereri"))).absoluteFilePath() + "|" + QString::number(monthKey);
}

}  // namespace

FileState fileState(const QString& tablePath) {
    platform::File f;
    // A file that cannot be opened or is too short for the mark gives the default state with size
    // -1, which callers take as unknown.
    if (!f.open(Database::resolvePath(tablePath), platform::File::ReadOnly)) return {};
    const platform::File::Stamp st = f.stamp();
    unsigned char m[4] = {};
    if (f.readAt(dbf::DbfFile::kChangeMarkAt, m, sizeof m) != int64_t(sizeof m)) return {};
    FileState s;
    s.size = st.size;
    s.modified = st.modifiedNs;
    s.changed = st.changedNs;
    s.device = st.device;
    s.inode = st.inode;
    // The mark is stored low byte first: bytes 1, 2, 0, 0 give 513.
    s.mark = quint32(m[0]) | (quint32(m[1]) << 8) | (quint32(m[2]) << 16) | (quint32(m[3]) << 24);
    if (!dbf::DbfFile::timesTrusted()) s.modified = s.changed = 0;  // tests: a share with coarse times
    return s;
}

const std::vector<MonthEntry>& monthEntries(Database& db, const Workplace& w, int monthKey) {
    const QString path = w.table("Cereri");
    const FileState now = fileState(path);
    Known& k = known()[keyOf(w, monthKey)];
    // The size test matters because a new entry also has size -1: without it, an unreadable file
    // would equal a month never read and give an empty list as known.
    if (now.size >= 0 && k.state == now) return k.entries;
    const ResultSet rs =
        db.query("SELECT NRCRT, CNP, NR_CERE FROM " + Database::table(path) + " WHERE LUNACRT=?", {monthKey});
    // The old rows are dropped only once the query has returned, so an exception from it leaves
    // the earlier rows and their state together.
    k.entries.clear();
    k.entries.reserve(size_t(rs.rowCount()));
    for (int r = 0; r < rs.rowCount(); ++r)
        k.entries.push_back({rs.integer(r, "NRCRT"), rs.text(r, "CNP"), rs.integer(r, "NR_CERE")});
    k.state = now;
    return k.entries;
}

namespace {

// The knowledge of the month when it may answer: current, or read now when the month was
// never read; nullptr when another workstation changed the file since it was read.
const std::vector<MonthEntry>* usableKnowledge(Database& db, const Workplace& w, int monthKey) {
    const FileState now = fileState(w.table("Cereri"));
    auto it = known().find(keyOf(w, monthKey));
    // An unreadable file state also goes to monthEntries, which then runs its query and does not
    // rely on the memory.
    if (it == known().end() || now.size < 0 || it->second.state == now) return &monthEntries(db, w, monthKey);
    return nullptr;
}

// The month's rows (NRCRT, CNP, NR_CERE) that meet any of the conditions, in one pass.
ResultSet monthRowsWhere(Database& db, const Workplace& w, int monthKey, QStringList any, QVariantList params,
                         const std::vector<qint64>& ids) {
    // The identifiers come last in both the conditions and the parameters, which keeps the
    // question marks in step. For a code, a number and ids 7 and 9 the parameters are month, code,
    // number, 7, 9. At least one condition or id is needed, or the brackets would be empty;
    // monthNumbersOf returns early for that reason.
    if (!ids.empty()) {
        QStringList marks;
        for (qint64 id : ids) {
            marks << "?";
            params << id;
        }
        any << "NRCRT IN (" + marks.join(",") + ")";
    }
    params.prepend(monthKey);
    return db.query(QStringList{"SELECT NRCRT, CNP, NR_CERE FROM " + Database::table(w.table("Cereri")),
                                "WHERE LUNACRT=?", "AND (" + any.join(" OR ") + ")"},
                    params);
}

}  // namespace

MonthAnswers askMonth(Database& db, const Workplace& w, int monthKey, const QString& cnp, qint64 number,
                      qint64 exceptId, const std::vector<qint64>& owners) {
    MonthAnswers a;
    auto take = [&](qint64 nrcrt, const QString& code, qint64 nrCere) {
        // Owners are looked up before exceptId is skipped, so the application being edited can
        // still give its number.
        if (std::find(owners.begin(), owners.end(), nrcrt) != owners.end()) a.numberOf.emplace(nrcrt, nrCere);
        if (nrcrt == exceptId) return;
        a.sameApplicant = a.sameApplicant || code == cnp;
        a.sameNumber = a.sameNumber || nrCere == number;
    };
    if (const std::vector<MonthEntry>* entries = usableKnowledge(db, w, monthKey)) {
        for (const MonthEntry& e : *entries) take(e.nrcrt, e.cnp, e.nrCere);
        return a;
    }
    // Changed elsewhere: only the rows that answer, in one pass over the month.
    const ResultSet rs = monthRowsWhere(db, w, monthKey, {"CNP=?", "NR_CERE=?"}, {cnp, number}, owners);
    // A row may be here for any one of the conditions, so take tests each of them again.
    for (int r = 0; r < rs.rowCount(); ++r) take(rs.integer(r, "NRCRT"), rs.text(r, "CNP"), rs.integer(r, "NR_CERE"));
    return a;
}

std::map<qint64, qint64> monthNumbersOf(Database& db, const Workplace& w, int monthKey, const std::vector<qint64>& ids) {
    std::map<qint64, qint64> out;
    if (ids.empty()) return out;
    if (const std::vector<MonthEntry>* entries = usableKnowledge(db, w, monthKey)) {
        for (const MonthEntry& e : *entries)
            if (std::find(ids.begin(), ids.end(), e.nrcrt) != ids.end()) out.emplace(e.nrcrt, e.nrCere);
        return out;
    }
    const ResultSet rs = monthRowsWhere(db, w, monthKey, {}, {}, ids);
    for (int r = 0; r < rs.rowCount(); ++r) out.emplace(rs.integer(r, "NRCRT"), rs.integer(r, "NR_CERE"));
    return out;
}

// The caller must take before ahead of its write. A month not yet in memory is left alone, to be
// read when first asked for.
void noteMonthWrite(const Workplace& w, int monthKey, const FileState& before, const MonthEntry& entry) {
    auto it = known().find(keyOf(w, monthKey));
    if (it == known().end()) return;
    Known& k = it->second;
    if (!(k.state == before)) return;  // someone else wrote: read again next time
    bool replaced = false;
    for (MonthEntry& e : k.entries)
        if (e.nrcrt == entry.nrcrt) {
            e = entry;
            replaced = true;
        }
    if (!replaced) k.entries.push_back(entry);
    // Without the new state the program's own write would look like a change from elsewhere at the
    // next question.
    k.state = fileState(w.table("Cereri"));
}

void seedMonth(const Workplace& w, int monthKey, const FileState& at, std::vector<MonthEntry> entries) {
    // The state is taken again after the list's read; if it moved, the rows may be older or newer
    // than at, so they are not kept.
    if (at.size < 0 || !(fileState(w.table("Cereri")) == at)) return;
    known()[keyOf(w, monthKey)] = Known{at, std::move(entries)};
}

}  // namespace focuvia::reg
