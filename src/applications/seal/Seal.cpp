// Sealed months: the digest, its storage in the settings file, the checks and the
// password-guarded change of a sealed month.
#include "applications/seal/Seal.h"

#include "applications/register/MonthIndex.h"
#include "core/Cp1250.h"
#include "core/Helpers.h"
#include "storage/ChangeLog.h"
#include "storage/Counters.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <sodium.h>

namespace focuvia::seal {

namespace {

// Turns the rows of a month into one fixed text, hashes it, and keeps the digest with row counts
// and table marks as a settings value that later checks compare with the tables. The digest and
// the before/after snapshots go through the same row walk, so both see identical canonical values.
// SealGate asks for the password and remembers the months let through. SealedChange must be
// constructed before the rows change and finished after it: it compares two snapshots, logs the
// differences and renews the stored seal if the month still matched it at the start.
constexpr const char* kCanonicalHeader = "FOCUVIA-SIGILIU-1";

struct ColumnForm {
    char type = 'C';
    int decimals = 0;
};

// Names are upper-cased here and again in walkRows, so the lookup does not depend on the case in
// which the query returns them.
std::map<QString, ColumnForm> columnForms(Database& db, const QString& path) {
    std::map<QString, ColumnForm> forms;
    for (const ColumnDef& c : db.columns(path)) forms[c.name.toUpper()] = {c.type, c.decimals};
    return forms;
}

// The canonical text of one value; empty for a blank one.
QString canonicalValue(const QVariant& v, const ColumnForm& form) {
    if (v.isNull() || !v.isValid()) return {};
    switch (form.type) {
    case 'N':
    case 'F':
        // A number that arrives as text is trimmed but not reformatted. Otherwise the column's
        // decimals decide: 2000 gives "2000.00" with two decimals and "2000" with none.
        if (v.typeId() == QMetaType::QString) return v.toString().trimmed();
        return form.decimals > 0 ? QString::number(v.toDouble(), 'f', form.decimals) : QString::number(v.toLongLong());
    case 'L':
        // A false logical becomes "0", which is not blank, so it stays in the text; a null one was
        // dropped above.
        return v.toLongLong() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return v.toString();
    }
}

// Walks the rows of a query as ordered name -> canonical value maps, blanks left out.
void walkRows(Database& db, const QString& path, const QString& sql, const QVariantList& params,
              const std::function<void(const std::map<QString, QString>&)>& onRow) {
    const std::map<QString, ColumnForm> forms = columnForms(db, path);
    db.forEach(sql, params, [&](const QStringList& columns, const QVariantList& row) {
        // The map sorts the fields by name, so the digest does not depend on the order of the
        // columns in the table.
        std::map<QString, QString> fields;
        for (int c = 0; c < columns.size(); ++c) {
            const QString name = columns[c].toUpper();
            const auto f = forms.find(name);
            // A column without a known form is treated as text.
            const QString text = canonicalValue(row[c], f == forms.end() ? ColumnForm{} : f->second);
            if (!text.isEmpty()) fields[name] = text;
        }
        onRow(fields);
        return true;
    });
}

// The ORDER BY is part of the digest's definition: the same rows walked in another order would
// hash differently.
QString applicationsQuery(const Workplace& w) {
    return "SELECT * FROM " + Database::table(w.table("Cereri")) + " WHERE LUNACRT=? ORDER BY NRCRT";
}
QString membersQuery(const Workplace& w) {
    return "SELECT * FROM " + Database::table(w.table("Oameni")) + " WHERE NRCRT IN (SELECT NRCRT FROM " +
           Database::table(w.table("Cereri")) + " WHERE LUNACRT=?) ORDER BY NRCRT, NROM";
}

// The field order must match parseEntry. The operator comes last because it is free text and may
// itself contain a semicolon.
QString entryValue(const SealEntry& e) {
    return QStringList{e.digest,
                       e.sealedAt.toString("yyyy-MM-dd HH:mm:ss"),
                       QString::number(e.applications),
                       QString::number(e.members),
                       QString::number(e.markCereri),
                       QString::number(e.markOameni),
                       e.operatorText}
        .join(';');
}

std::optional<SealEntry> parseEntry(const QString& month, const QString& value) {
    const QStringList p = value.split(';');
    // An empty operator still counts as a part, since split keeps empty parts, so a complete value
    // has at least seven.
    if (p.size() < 7) return std::nullopt;
    SealEntry e;
    e.month = month;
    // Digests are compared as exact text and monthDigest yields lower-case hex, so a value typed
    // in capitals is brought to that form first.
    e.digest = p[0].trimmed().toLower();
    static const QRegularExpression hex("^[0-9a-f]{64}$");
    if (!hex.match(e.digest).hasMatch()) return std::nullopt;
    e.sealedAt = QDateTime::fromString(p[1], "yyyy-MM-dd HH:mm:ss");
    bool ok1 = false, ok2 = false, ok3 = false, ok4 = false;
    e.applications = p[2].toLongLong(&ok1);
    e.members = p[3].toLongLong(&ok2);
    e.markCereri = p[4].toUInt(&ok3);
    e.markOameni = p[5].toUInt(&ok4);
    if (!e.sealedAt.isValid() || !ok1 || !ok2 || !ok3 || !ok4 || MonthKey(month) <= 2) return std::nullopt;
    // Puts back an operator text that was split: "A;B" arrives as parts 6 and 7 and is joined to
    // "A;B" again.
    e.operatorText = p.mid(6).join(';');
    return e;
}

// The keys of the seal section, read from the file (the settings reader answers one key
// at a time). The file is replaced whole by every writer, so this read sees one version.
QStringList sealKeys(const Settings& s) {
    QStringList keys;
    QFile f(s.workplace().sharedSettingsPath());
    if (!f.open(QIODevice::ReadOnly)) return keys;
    bool inSection = false;
    for (const QString& raw : cp1250::decode(f.readAll()).split('\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith('[')) {
            // Takes the name between the brackets: in "[SIGILII]" the closing one is at index 8,
            // so seven characters are read from index 1. Another section header switches the
            // collecting off.
            inSection = line.mid(1, line.indexOf(']') - 1).trimmed().compare(kSealSection, Qt::CaseInsensitive) == 0;
            continue;
        }
        const int eq = line.indexOf('=');
        // A line without a key before "=" is passed over, and a repeated key is listed once, so a
        // month is not checked or reported twice.
        if (inSection && eq > 0 && !keys.contains(line.left(eq).trimmed())) keys << line.left(eq).trimmed();
    }
    return keys;
}

// Returns the applications and puts the members into *members, 0 when there is no Oameni table.
// The conditions are those of the two row queries, so the counts describe the same rows as the
// digest.
qint64 countRows(Database& db, const Workplace& w, int monthKey, qint64* members) {
    const QString cereri = Database::table(w.table("Cereri"));
    *members = Database::tableExists(w.table("Oameni"))
                   ? db.scalar("SELECT COUNT(*) FROM " + Database::table(w.table("Oameni")) +
                                   " WHERE NRCRT IN (SELECT NRCRT FROM " + cereri + " WHERE LUNACRT=?)",
                               {monthKey})
                         .toLongLong()
                   : 0;
    return db.scalar("SELECT COUNT(*) FROM " + cereri + " WHERE LUNACRT=?", {monthKey}).toLongLong();
}

quint32 markOf(const Workplace& w, const QString& table) {
    return reg::fileState(Database::resolvePath(w.table(table))).mark;
}

// Leaves sealedAt and operatorText unset, because the callers differ: sealMonth fills in the
// present time and operator, while SealedChange::finish carries over those of the old seal.
SealEntry currentEntry(Database& db, const Workplace& w, int monthKey) {
    SealEntry e;
    e.month = MonthText(monthKey);
    e.digest = monthDigest(db, w, monthKey);
    e.applications = countRows(db, w, monthKey, &e.members);
    e.markCereri = markOf(w, "Cereri");
    e.markOameni = markOf(w, "Oameni");
    return e;
}

void logEntry(Database& db, const Workplace& w, const QString& text) {
    if (HasChangeLog(w)) AddLog(db, w, text);
}

// Many entries at once (a recalculation or deletion of a whole sealed month): one block of
// identifiers and one statement, so the log gets all of them or none.
void logEntries(Database& db, const Workplace& w, const QStringList& lines) {
    if (lines.isEmpty() || !HasChangeLog(w)) return;
    if (lines.size() == 1) return logEntry(db, w, lines.front());
    // json_each numbers the array from 0, so key added to the first identifier walks through the
    // reserved block: with first = 501 and three lines the entries get 501, 502 and 503.
    const qint64 first = TakeCounterBlock(Settings(w), "IDLOG", lines.size());
    QJsonArray texts;
    for (const QString& l : lines) texts.append(l.left(kLogActionWidth));
    const QDateTime now = QDateTime::currentDateTime();
    db.exec(QStringList{"INSERT INTO " + Database::table(w.table("Log")), "(IDLOG, DATAL, ORA, ACTIUNE, UTILIZATOR)",
                        "SELECT ? + key, ?, ?, value, ? FROM json_each(?) ORDER BY key"},
            {first, now.date().toString(Qt::ISODate), now.time().toString("HH:mm:ss"),
             w.operatorText.left(kLogOperatorWidth),
             QString::fromUtf8(QJsonDocument(texts).toJson(QJsonDocument::Compact))});
}

}  // namespace

// Rows are filed under NRCRT and NROM, which lets describeChanges pair them between two snapshots;
// this relies on the identifiers being unique within the month. A row with a blank identifier goes
// under 0.
MonthRows readMonthRows(Database& db, const Workplace& w, int monthKey) {
    MonthRows rows;
    walkRows(db, w.table("Cereri"), applicationsQuery(w), {monthKey}, [&](const std::map<QString, QString>& r) {
        rows.applications[r.count("NRCRT") ? r.at("NRCRT").toLongLong() : 0] = r;
    });
    if (Database::tableExists(w.table("Oameni")))
        walkRows(db, w.table("Oameni"), membersQuery(w), {monthKey}, [&](const std::map<QString, QString>& r) {
            rows.members[r.count("NROM") ? r.at("NROM").toLongLong() : 0] = r;
        });
    return rows;
}

QByteArray canonicalMonthText(Database& db, const Workplace& w, int monthKey) {
    // The month is hashed along with the rows, so identical rows under another month give another
    // digest.
    QByteArray text = QByteArray(kCanonicalHeader) + "\n" + MonthText(monthKey).toUtf8() + "\n";
    auto line = [&text](const char* tag) {
        // The tag is captured by value because it is a parameter of the outer lambda, which has
        // returned by the time rows arrive; text outlives both walks and is captured by reference.
        // A row with NRCRT 5 and TOTAL 2000.00 becomes "C", TAB, "NRCRT=5", TAB, "TOTAL=2000.00".
        return [&text, tag](const std::map<QString, QString>& fields) {
            text += tag;
            for (const auto& [name, v] : fields) text += "\t" + name.toUtf8() + "=" + v.toUtf8();
            text += "\n";
        };
    };
    walkRows(db, w.table("Cereri"), applicationsQuery(w), {monthKey}, line("C"));
    if (Database::tableExists(w.table("Oameni"))) walkRows(db, w.table("Oameni"), membersQuery(w), {monthKey}, line("M"));
    return text;
}

QString monthDigest(Database& db, const Workplace& w, int monthKey) {
    return QString::fromLatin1(
        QCryptographicHash::hash(canonicalMonthText(db, w, monthKey), QCryptographicHash::Sha256).toHex());
}

// An absent seal and an unreadable one both give nullopt; damagedSeals tells them apart by looking
// at the raw value.
std::optional<SealEntry> storedSeal(const Settings& s, const QString& month) {
    const QString v = s.read(kSealSection, month);
    if (v.isEmpty()) return std::nullopt;
    return parseEntry(month, v);
}

std::vector<SealEntry> storedSeals(const Settings& s) {
    std::vector<SealEntry> all;
    for (const QString& k : sealKeys(s))
        if (auto e = storedSeal(s, k)) all.push_back(*e);
    return all;
}

QStringList damagedSeals(const Settings& s) {
    QStringList bad;
    for (const QString& k : sealKeys(s))
        if (!s.read(kSealSection, k).isEmpty() && !storedSeal(s, k)) bad << k;
    return bad;
}

// Tests for a non-empty value without parsing it, so a month whose seal is damaged still counts as
// sealed and still asks for the password.
bool isSealed(const Settings& s, int monthKey) {
    return monthKey > 2 && !s.read(kSealSection, MonthText(monthKey)).isEmpty();
}

bool writeSeal(const Settings& s, const SealEntry& e) { return s.write(kSealSection, e.month, entryValue(e)); }

// Removal stores an empty value, which isSealed, storedSeal and damagedSeals all take as no seal.
bool removeSeal(const Settings& s, const QString& month) { return s.write(kSealSection, month, QString()); }

QString printedSealLine(const Settings& s, int monthKey) {
    if (monthKey <= 2) return {};
    const auto e = storedSeal(s, MonthText(monthKey));
    return e ? "Sigiliu luna: " + e->printed() : QString();
}

// Asks nothing itself; the password and the question about sealing again belong to
// sealWithPassword. The log entry follows the successful write, so a seal that could not be stored
// is not logged.
std::optional<SealEntry> sealMonth(Database& db, const Workplace& w, const Settings& s, int monthKey) {
    SealEntry e = currentEntry(db, w, monthKey);
    e.sealedAt = QDateTime::currentDateTime();
    e.operatorText = w.operatorText;
    if (!writeSeal(s, e)) return std::nullopt;
    logEntry(db, w,
             "Inchidere luna " + e.month + ": sigiliu " + e.printed() + " (" + QString::number(e.applications) +
                 " cereri, " + QString::number(e.members) + " membri)");
    return e;
}

std::optional<SealEntry> sealWithPassword(Database& db, const Workplace& w, const Settings& s, Operator& op,
                                          int monthKey) {
    if (monthKey <= 2) {
        op.message(kSealTitle, "Alegeti o luna din lista!", BtnOK, KindError);
        return std::nullopt;
    }
    const QString month = MonthText(monthKey);
    // Checked before the password is asked, since without a stored hash no typed text could match.
    if (s.read("INIT", "WIN").trimmed().isEmpty()) {
        op.message(kSealTitle, "Stabiliti mai intai parola administratorului!\rFara ea luna inchisa nu poate fi aparata.",
                   BtnOK, KindError);
        return std::nullopt;
    }
    // Sealing again takes the present rows as the new reference, replacing the old digest, so
    // anything but an explicit Da stops here.
    if (isSealed(s, monthKey) &&
        op.message(kSealTitle, "Luna " + month + " este deja inchisa.\rO inchidem din nou, cu datele de acum?",
                   BtnDa | BtnNu | BtnNuDefault, KindWarning) != ResultDa)
        return std::nullopt;
    const std::optional<QString> typed =
        op.askText(kSealTitle, "Inchidem luna " + month + ". Parola administratorului:", QString(), true);
    // nullopt means the question was cancelled and ends quietly; an empty but confirmed text goes
    // on to the password check.
    if (!typed) return std::nullopt;
    if (!adminPasswordMatches(s, *typed)) {
        op.message("Greseala!", "PAROLA INCORECTA !", BtnOK, KindError);
        return std::nullopt;
    }
    const std::optional<SealEntry> e = sealMonth(db, w, s, monthKey);
    if (!e) {
        op.message(kSealTitle, "Nu pot scrie sigiliul in " + w.sharedSettingsPath(), BtnOK, KindError);
        return std::nullopt;
    }
    op.message(kSealTitle,
               "Luna " + month + " a fost inchisa (" + QString::number(e->applications) + " cereri, " +
                   QString::number(e->members) + " membri).\rSigiliu luna: " + e->printed(),
               BtnOK, KindInfo);
    return e;
}

bool adminPasswordMatches(const Settings& s, const QString& password) {
    // sodium_init returns 0 the first time and 1 when the library was already initialised, so both
    // count as ready. The static runs it once in this function.
    static const bool ready = sodium_init() >= 0;
    // crypto_pwhash_STRBYTES includes the closing zero byte, so a hash string must be shorter than
    // that. The verify call reads a zero-terminated string, which constData provides.
    const QByteArray hash = s.read("INIT", "WIN").trimmed().toLatin1();
    // Only a complete Argon2id string verifies, as for the administration window.
    if (!ready || !hash.startsWith("$argon2id$") || hash.size() >= crypto_pwhash_STRBYTES) return false;
    const QByteArray bytes = password.toUtf8();
    // The length passed is that of the UTF-8 bytes, not of the characters; a letter with a
    // diacritic takes more than one byte. The result 0 means a match.
    return crypto_pwhash_str_verify(hash.constData(), bytes.constData(), quint64(bytes.size())) == 0;
}

QString outsideChangeText(const QString& month) { return "Luna " + month + " a fost modificata in afara programului"; }

// Works from the seals that can be parsed, which also guarantees a month key above 2; unreadable
// ones are listed by damagedSeals instead.
std::vector<SealCheck> verifySeals(Database& db, const Workplace& w, const Settings& s) {
    std::vector<SealCheck> out;
    for (const SealEntry& e : storedSeals(s)) {
        SealCheck c;
        c.month = e.month;
        c.stored = e.digest;
        c.actual = monthDigest(db, w, MonthKey(e.month));
        c.changed = c.actual != c.stored;
        out.push_back(c);
    }
    return out;
}

QuickCheck quickCheckSeals(Database& db, const Workplace& w, const Settings& s) {
    QuickCheck q;
    const std::vector<SealEntry> seals = storedSeals(s);
    if (seals.empty()) return q;
    const quint32 markC = markOf(w, "Cereri"), markO = markOf(w, "Oameni");
    for (const SealEntry& e : seals) {
        // The marks belong to whole tables, so a write to another month moves them too. A
        // difference here is a reason to look closer, not proof that this month changed.
        if (e.markCereri == markC && e.markOameni == markO) continue;
        q.needsFull = true;
        qint64 members = 0;
        const qint64 apps = countRows(db, w, MonthKey(e.month), &members);
        // Counts that differ prove a change, equal ones prove nothing. With 40 applications
        // sealed, 41 now lists the month, while an edited amount leaves 40 and shows up through
        // needsFull alone.
        if (apps != e.applications || members != e.members) q.changedMonths << e.month;
    }
    return q;
}

QStringList describeChanges(const QString& month, const MonthRows& before, const MonthRows& after) {
    using Row = std::map<QString, QString>;
    QStringList lines;
    const QString head = "Modificare in luna inchisa " + month + ": ";
    // Blank fields are missing from the canonical rows, so "-" stands for a blank: a cleared
    // amount reads "TOTAL 2000.00 -> -".
    auto value = [](const Row& row, const QString& name) {
        const auto it = row.find(name);
        return it == row.end() ? QString("-") : it->second;
    };
    auto fieldChanges = [&](const Row& a, const Row& b, const QString& prefix) {
        // The names of both rows are joined, because a field filled in or cleared by the change
        // exists on one side only.
        std::set<QString> names;
        for (const auto& [n, v] : a) names.insert(n);
        for (const auto& [n, v] : b) names.insert(n);
        for (const QString& n : names)
            if (value(a, n) != value(b, n)) lines << head + prefix + ", " + n + " " + value(a, n) + " -> " + value(b, n);
    };
    // The number of the application a member belongs to, as the paper knows it.
    auto ownerNumber = [&](const Row& member) {
        const qint64 nrcrt = value(member, "NRCRT").toLongLong();
        auto it = after.applications.find(nrcrt);
        if (it == after.applications.end()) it = before.applications.find(nrcrt);
        if (it == before.applications.end()) return QString("?");
        return value(it->second, "NR_CERE");
    };
    for (const auto& [id, row] : before.applications) {
        const auto now = after.applications.find(id);
        // A deleted application gets one line with its number and SUBSEMN instead of a line per
        // field; surviving ones are compared field by field.
        if (now == after.applications.end())
            lines << head + "cererea " + value(row, "NR_CERE") + " stearsa (" + value(row, "SUBSEMN") + ")";
        else fieldChanges(row, now->second, "cererea " + value(row, "NR_CERE"));
    }
    // Identifiers missing from the first snapshot are additions. Existing ones were compared in
    // the loop above and are passed over here.
    for (const auto& [id, row] : after.applications)
        if (!before.applications.count(id))
            lines << head + "cererea " + value(row, "NR_CERE") + " adaugata (" + value(row, "SUBSEMN") + ")";
    for (const auto& [id, row] : before.members) {
        const auto now = after.members.find(id);
        const QString who = "cererea " + ownerNumber(row) + ", membrul " + value(row, "TITULAR");
        if (now == after.members.end()) lines << head + who + " sters";
        else fieldChanges(row, now->second, who);
    }
    for (const auto& [id, row] : after.members)
        if (!before.members.count(id))
            lines << head + "cererea " + ownerNumber(row) + ", membrul " + value(row, "TITULAR") + " adaugat";
    return lines;
}

bool SealGate::allow(int monthKey, const QString& title) {
    // A month already let through is not asked about again while this gate lives.
    if (!isSealed(s_, monthKey) || allowed_.count(monthKey)) return true;
    const QString month = MonthText(monthKey);
    if (s_.read("INIT", "WIN").trimmed().isEmpty()) {
        op_.message(title, "Luna " + month + " este inchisa.\rNu exista parola de administrator: nu se poate modifica.",
                    BtnOK, KindError);
        return false;
    }
    const std::optional<QString> typed =
        op_.askText(title, "Luna " + month + " este inchisa. Parola administratorului:", QString(), true);
    if (!typed) {
        op_.message(title, "Luna " + month + " este inchisa: modificarea nu s-a facut.", BtnOK, KindWarning);
        return false;
    }
    if (!adminPasswordMatches(s_, *typed)) {
        op_.message("Greseala!", "PAROLA INCORECTA !", BtnOK, KindError);
        return false;
    }
    // Reached after a correct password only, so a cancelled or wrong answer leaves the month to be
    // asked about again.
    allowed_.insert(monthKey);
    return true;
}

SealedChange::SealedChange(Database& db, const Workplace& w, const Settings& s, SealGate& gate, int monthKey,
                           const QString& title)
    : db_(db), w_(w), s_(s), monthKey_(monthKey) {
    sealed_ = isSealed(s, monthKey);
    // For an unsealed month allowed_ keeps its initial true and no rows are read; finish() then
    // returns at once.
    if (!sealed_) return;
    allowed_ = gate.allow(monthKey, title);
    if (!allowed_) return;
    // The snapshot and the digest below must see the rows before the change. Constructed after the
    // first write, this object would miss that write in the log and take the month for one altered
    // outside.
    before_ = readMonthRows(db, w, monthKey);
    const std::optional<SealEntry> stored = storedSeal(s, MonthText(monthKey));
    // A seal that cannot be parsed gives no entry, so the month counts as not intact and its seal
    // will not be renewed.
    intact_ = stored && stored->digest == monthDigest(db, w, monthKey);
    if (!intact_)
        gate.op().message(title,
                          outsideChangeText(MonthText(monthKey)) +
                              ".\rSigiliul nu se reinnoieste pana la o noua inchidere a lunii.",
                          BtnOK, KindWarning);
}

void SealedChange::finish() {
    if (!sealed_ || !allowed_ || done_) return;
    // Set before the work starts, so a repeated call adds no second set of log lines.
    done_ = true;
    const QString month = MonthText(monthKey_);
    const MonthRows after = readMonthRows(db_, w_, monthKey_);
    // The changed fields are logged before the seal is looked at, so they are recorded for a month
    // that is no longer intact as well.
    logEntries(db_, w_, describeChanges(month, before_, after));
    const std::optional<SealEntry> old = storedSeal(s_, month);
    // The old digest stays in place here, so verifySeals goes on reporting the month. Renewing it
    // would cover the outside change; a month left without applications loses its seal all the
    // same.
    if (!intact_) {
        if (after.applications.empty()) removeSeal(s_, month);
        logEntry(db_, w_, "Sigiliul lunii " + month + " nu a fost reinnoit: luna fusese modificata in afara programului");
        return;
    }
    if (after.applications.empty()) {
        removeSeal(s_, month);
        logEntry(db_, w_, "Luna " + month + " nu mai are cereri: sigiliul a fost sters");
        return;
    }
    SealEntry e = currentEntry(db_, w_, monthKey_);
    // Renewal keeps the date and operator of the original closing. The fallback serves a seal that
    // disappeared between the constructor and this call.
    e.sealedAt = old ? old->sealedAt : QDateTime::currentDateTime();
    e.operatorText = old ? old->operatorText : w_.operatorText;
    // Written even when the digest is unchanged, since the tables' marks may have moved; with the
    // new marks stored, quickCheckSeals can pass this month without counting rows. The log line
    // below is left out in that case.
    writeSeal(s_, e);
    if (!old || old->digest != e.digest) logEntry(db_, w_, "Sigiliu reinnoit luna " + month + ": " + e.printed());
}

}  // namespace focuvia::seal
