// The pseudonymised copy of a data folder (see Anonymize.h).
#include "safety/anonymize/Anonymize.h"

#include "applications/fields/Cnp.h"
#include "core/IniFile.h"
#include "storage/ChangeLog.h"
#include "storage/dbf/StorageError.h"
#include "storage/sql/Database.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>
#include <sodium.h>

namespace focuvia::anonymize {
namespace {

// Common Romanian family and given names, and street names, written as the register
// writes names: upper case, with the letters of the data code page.
const QStringList& familyNames() {
    // The pick is a hash modulo the length of this list, so adding, removing or reordering an
    // entry changes what a given seed produces.
    static const QStringList n{
        "POPESCU", "IONESCU", "POPA", "RADU", "DUMITRU", "STAN", "STOICA", "GHEORGHE", "MATEI", "CIOBANU",
        "CONSTANTIN", "ŞERBAN", "RUSU", "MIHAI", "LUPU", "MUNTEANU", "MOLDOVAN", "BARBU", "DINU", "ZAMFIR",
        "TUDOR", "NISTOR", "FLOREA", "OPREA", "DRĂGHICI", "NEAGU", "ENACHE", "SANDU", "VASILE", "CRISTEA",
        "BĂLAN", "COMAN", "MARIN", "ANDREI", "TOMA", "ILIE", "PAVEL", "ROŞCA", "UNGUREANU", "MOCANU",
        "DOBRE", "PETRESCU", "AVRAM", "SURDU", "BUCUR", "CÂRSTEA", "MANEA", "NICOLAE", "ŢURCANU", "FILIP",
        "ALBU", "BOGDAN", "CHIRIAC", "DAVID", "ESANU", "FRUNZĂ", "GRIGORE", "HORGA", "IACOB", "JITARU",
        "LAZĂR", "MIRON", "NEGRU", "OLTEANU", "PÎRVU", "RĂDULESCU", "SAVA", "TĂNASE", "URSU", "VLAD"};
    return n;
}

const QStringList& givenNames() {
    static const QStringList n{
        "ION", "MARIA", "ELENA", "GHEORGHE", "VASILE", "IOANA", "ANDREI", "MIHAELA", "CRISTINA", "ALEXANDRU",
        "DANIELA", "NICOLAE", "ANA", "GABRIEL", "FLORIN", "LUMINIŢA", "ŞTEFAN", "RODICA", "CONSTANTIN",
        "ADRIANA", "MARIUS", "SIMONA", "COSTEL", "VIORICA", "DUMITRU", "GEORGETA", "IULIAN", "CORINA", "PETRU",
        "LAURA", "OVIDIU", "MONICA", "TUDOR", "ANGELA", "SORIN", "DOINA", "RADU", "CARMEN", "VALENTIN", "OANA",
        "EMIL", "FLORICA", "GELU", "IRINA", "LIVIU", "MIRELA", "PAUL", "SILVIA", "TEODOR", "VERONICA"};
    return n;
}

const QStringList& streetNames() {
    static const QStringList n{
        "PRINCIPALĂ", "LIBERTĂŢII", "MIHAI EMINESCU", "UNIRII", "VICTORIEI", "ŞCOLII", "MORII", "PĂCII",
        "TEIULUI", "GĂRII", "PRIMĂVERII", "LALELELOR", "BISERICII", "CRIZANTEMELOR", "STEJARULUI", "VIILOR",
        "FÂNTÂNII", "ZORILOR", "CASTANILOR", "FLORILOR", "PLOPILOR", "TRANDAFIRILOR", "LUNCII", "DEALULUI"};
    return n;
}

// County codes of the CNP: 01-46 and the Bucharest sectors 51-52 (41-46 are Bucharest
// sectors too).
bool realCounty(int code) { return (code >= 1 && code <= 46) || code == 51 || code == 52; }
// Maps a hash onto the 48 codes realCounty accepts: remainders 0 to 45 give 1 to 46, 46 gives 51
// and 47 gives 52. The 48 has to change together with realCounty.
int countyAt(quint64 h) {
    const int n = int(h % 48);
    return n < 46 ? n + 1 : 51 + (n - 46);
}

// All or nothing: one character that is not a digit makes the result empty. Callers test the
// length, so a code with a stray letter counts as malformed instead of being shortened.
QString digitsOnly(const QString& s) {
    for (QChar c : s)
        if (!c.isDigit()) return {};
    return s;
}

// The roles columns play in the office's tables.
const QStringList kNameColumns{"SUBSEMN", "TITULAR", "TITG", "TITE", "TITT"};
// Columns under one role share one replacement map, so a code found under CNP and again under CNPT
// gets the same synthetic code in both.
const QStringList kCnpColumns{"CNP", "CNPG", "CNPE", "CNPT"};
const QStringList kCodeColumns{"CODCLG", "PODG", "CODCLE", "PODE", "CODCLT"};
const QStringList kAddressColumns{"ADRESA"};
const QStringList kReasonColumns{"MOTIVR"};

// Settings that name people.
const QStringList kSignatories{"PRIMAR", "VICEPRIMAR", "CONTABIL", "INTOCMIT", "DIRECTOR"};

}  // namespace

// Derives the fixed-length hash key from the seed. Every later hash depends on key_, so this has
// to be done before any replacement is made.
Pseudonyms::Pseudonyms(const Options& options) : options_(options) {
    // sodium_init returns 1 when the library is already running, so only a negative result counts
    // as failure.
    if (sodium_init() < 0) throw StorageError("Biblioteca de criptare nu poate fi pornita.");
    // The replacements are keyed by a hash of the seed, whatever its length.
    key_.resize(crypto_generichash_KEYBYTES);
    crypto_generichash(reinterpret_cast<unsigned char*>(key_.data()), size_t(key_.size()),
                       reinterpret_cast<const unsigned char*>(options_.seed.constData()), size_t(options_.seed.size()),
                       nullptr, 0);
}

// Keyed hash of domain, value and attempt, folded into 64 bits with the first byte highest. The
// domain makes the same word give unrelated numbers for different uses, and the zero bytes mark
// where domain and value end, so shifting a letter from one to the other gives a different input.
// Raising attempt gives a fresh number for the same value.
quint64 Pseudonyms::hash(const char* domain, const QString& value, quint32 attempt) const {
    const auto* key = reinterpret_cast<const unsigned char*>(key_.constData());
    QByteArray in = QByteArray(domain) + '\0' + value.toUtf8() + '\0';
    in.append(reinterpret_cast<const char*>(&attempt), sizeof attempt);
    unsigned char out[8];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(in.constData()), size_t(in.size()),
                       key, size_t(key_.size()));
    quint64 h = 0;
    for (unsigned char b : out) h = (h << 8) | b;
    return h;
}

// The note methods skip blank text but store everything else untrimmed, because later lookups
// compare against the exact cell content. Repeats collapse in the set.
void Pseudonyms::noteName(const QString& name) { if (!name.trimmed().isEmpty()) seenNames_.insert(name); }
void Pseudonyms::noteCnp(const QString& cnp) { if (!cnp.trimmed().isEmpty()) seenCnps_.insert(cnp); }
void Pseudonyms::noteCode(const QString& code) { if (!code.trimmed().isEmpty()) seenCodes_.insert(code); }
void Pseudonyms::noteAddress(const QString& a) { if (!a.trimmed().isEmpty()) seenAddresses_.insert(a); }
void Pseudonyms::noteReason(const QString& r) { if (!r.trimmed().isEmpty()) seenReasons_.insert(r); }
void Pseudonyms::noteOperator(const QString& o) { if (!o.trimmed().isEmpty()) seenOperators_.insert(o); }

QStringList Pseudonyms::digitRuns(const QString& text) {
    // The lookarounds demand exactly 13 digits: a run of 14 gives no match at all, not its first
    // 13.
    static const QRegularExpression run("(?<![0-9])[0-9]{13}(?![0-9])");
    QStringList out;
    for (auto it = run.globalMatch(text); it.hasNext();) out << it.next().captured(0);
    return out;
}

// Splits the name into words and separators, replaces the first word from the family names and
// each later one from the given names, and puts the separators back. The word count and hyphens
// therefore survive: a double given name joined by a hyphen stays double. Uniqueness is not
// settled here; assign raises attempt until the result is free.
QString Pseudonyms::makeName(const QString& original, quint32 attempt) const {
    static const QRegularExpression parts("([^ \\-]+)|([ \\-]+)");
    QStringList tokens;
    for (auto it = parts.globalMatch(original.trimmed()); it.hasNext();) tokens << it.next().captured(0);
    QString out;
    bool first = true;
    for (const QString& t : tokens) {
        // A run of separators shrinks to one character, chosen by how it starts: two spaces become
        // one, and " - " becomes a space.
        if (t.startsWith(' ') || t.startsWith('-')) {
            out += t.startsWith('-') ? "-" : " ";
            continue;
        }
        // The family name depends on the original family name alone, so a household keeps
        // one; the given names change from one attempt to the next.
        if (first) {
            // A one-word name has no given name to vary, so here the family name must follow the
            // attempt, or each retry would return the same text.
            const bool alone = tokens.size() == 1;
            out += familyNames()[int(hash("familie", t, alone ? attempt : 0) % quint64(familyNames().size()))];
        } else {
            out += givenNames()[int(hash("prenume", t, attempt) % quint64(givenNames().size()))];
        }
        first = false;
    }
    // After 40 tries a letter is added to widen the choice. Attempt 40 gives 40 % 26 = 14, the
    // letter O.
    if (attempt >= 40) out += " " + QString(QChar('A' + int(attempt % 26)));
    // The register's name columns hold 32 characters.
    while (out.size() > 32 && out.contains(' ')) out = out.left(out.lastIndexOf(' '));
    // Applies when a single word without spaces is still too long for the loop above to shorten.
    return out.left(32);
}

// Builds the code for one attempt. The thousands of attempt select a tier, which fixes sex, date
// and county, and the remainder selects the serial: attempt 2005 is tier 2, sixth serial. assign
// relies on this split when it jumps ahead by 1000.
QString Pseudonyms::makeCnp(const QString& original, quint32 attempt) const {
    const QString digits = digitsOnly(original);
    if (digits.size() != fields::kCnpLength) {
        // Not a code of 13 digits: every digit but the sex digit is replaced, the rest (and
        // so the reason the code is refused) stays.
        QString out = original;
        // One hash serves all positions, shifted 5 bits further for each; the modulo keeps the
        // shift at 55 or less, inside the 64 bits. Position 3 uses a shift of 15.
        const quint64 h = hash("cnp-alt", original, attempt);
        for (int i = 1; i < out.size(); ++i)
            if (out[i].isDigit()) out[i] = QChar('0' + int((h >> ((i * 5) % 60)) % 10));
        return out;
    }
    // The serial digits come first; only when a day and county have no free serial left
    // does the county change, and after that the day within its year. What a tier keeps
    // is worked out once for all its serials.
    const quint32 tier = attempt / 1000;
    // assign calls with rising attempts for one code, so the memo is rebuilt only when the code or
    // the tier changes.
    if (!(cnpMemo_.original == digits && cnpMemo_.tier == tier)) {
        QString date = digits.mid(1, 6), county = digits.mid(7, 2);
        const QDate born = fields::cnpBirthDate(digits);
        // The date counts as real only if it formats back to the same six digits. An impossible
        // date is never moved, so it stays impossible in the copy.
        const bool realDate = born.isValid() && born != fields::cnpDateZero() && born.toString("yyMMdd") == date;
        // Counts from 1 January of the birth year, so the year never changes: a remainder of 31
        // gives 1 February. daysInYear lets a leap year reach 31 December. Each call starts from
        // the original year, not from an earlier move.
        const auto moveDate = [&](quint64 h) {
            if (realDate)
                date = QDate(born.year(), 1, 1).addDays(qint64(h % quint64(born.daysInYear()))).toString("yyMMdd");
        };
        // A county code changes into another of its kind (a real county, or a code no
        // county has).
        const auto moveCounty = [&](quint64 h) {
            if (realCounty(county.toInt())) {
                county = QString("%1").arg(countyAt(h), 2, 10, QChar('0'));
                return;
            }
            // The 52 codes no county has: 00, 47 to 50 and 53 to 99. Built once, on first use.
            static const QList<int> others = [] {
                QList<int> o;
                for (int c = 0; c < 100; ++c)
                    if (!realCounty(c)) o << c;
                return o;
            }();
            county = QString("%1").arg(others[int(h % quint64(others.size()))], 2, 10, QChar('0'));
        };
        // These hashes take no tier, so the strong move is the same in every tier, and the tier
        // moves below then replace the county or the date on top of it.
        if (options_.strong) {
            moveDate(hash("nascut", digits));
            moveCounty(hash("judet", digits));
        }
        // Tier 0 keeps what was set above, tiers 1 to 40 each try another county, and later tiers
        // go back to that county and try other days.
        if (tier >= 1 && tier <= 40) moveCounty(hash("judet-liber", digits, tier));
        if (tier > 40) moveDate(hash("nascut-liber", digits, tier));
        // The prefix has nine digits: sex, six of date, two of county. The base is a hashed
        // starting serial, and the last value records whether the original control digit was
        // right.
        cnpMemo_ = {digits, tier, digits.left(1) + date + county, int(hash("cnp", digits, tier) % 1000),
                    fields::cnpControlDigit(digits.left(12)) == digits.mid(12, 1).toInt()};
    }
    // Starts at the base and wraps, so the 1000 attempts of a tier visit every serial exactly
    // once. A base of 998 gives 998, 999, 000, 001 and so on.
    const QString serial = QString("%1").arg((cnpMemo_.base + int(attempt % 1000)) % 1000, 3, 10, QChar('0'));
    const QString first12 = cnpMemo_.prefix + serial;
    // The control digit is computed over the new first twelve digits, as the original one no
    // longer fits. For a code that was wrong, one is added with wrap-around, so 9 becomes 0.
    const int wanted = fields::cnpControlDigit(first12);
    // A code whose control digit was right gets a right one; a wrong one stays wrong.
    return first12 + QString::number(cnpMemo_.controlRight ? wanted : (wanted + 1) % 10);
}

// Replaces each character by one of its own class, so length, punctuation and the pattern of
// letters and digits stay: "AB-12" becomes two capitals, a hyphen and two digits. Other characters
// are left alone.
QString Pseudonyms::makeCode(const QString& original, quint32 attempt) const {
    QString out = original;
    const quint64 h = hash("cod", original, attempt);
    for (int i = 0; i < out.size(); ++i) {
        // The position is part of the hashed text, so equal characters at different places are
        // replaced independently of each other.
        const quint64 r = hash("cod-poz", original + QString::number(i), attempt) ^ h;
        if (out[i].isDigit()) out[i] = QChar('0' + int(r % 10));
        else if (out[i] >= 'A' && out[i] <= 'Z') out[i] = QChar('A' + int(r % 26));
        else if (out[i] >= 'a' && out[i] <= 'z') out[i] = QChar('a' + int(r % 26));
    }
    return out;
}

// Turns the noted sets into the replacement maps. Call it once, after the last note call: a value
// noted later would be missing from the maps and could coincide with a synthetic value already
// given out.
void Pseudonyms::assign() {
    // Each kind in sorted order: the result does not depend on the order rows were read.
    const auto give = [](const QSet<QString>& seen, QHash<QString, QString>& out,
                         const std::function<QString(const QString&, quint32)>& make) {
        QStringList originals(seen.begin(), seen.end());
        std::sort(originals.begin(), originals.end());
        QSet<QString> taken;
        for (const QString& o : originals) {
            QString v;
            for (quint32 attempt = 0;; ++attempt) {
                v = make(o, attempt);
                // A candidate must be new among the replacements and must not be an original of
                // its kind. The second test also rules out a value being replaced by itself, and
                // keeps a real value from reappearing under someone else's row.
                if (!taken.contains(v) && !seen.contains(v)) break;
                if (attempt > 200000) throw StorageError("Nu am gasit inlocuitori pentru toate valorile: " + o);
            }
            taken.insert(v);
            out.insert(o, v);
        }
    };
    give(seenNames_, names_, [this](const QString& o, quint32 a) { return makeName(o, a); });
    {
        // Codes: a day and county whose 1,000 serials are all used is passed over at once.
        QStringList originals(seenCnps_.begin(), seenCnps_.end());
        std::sort(originals.begin(), originals.end());
        // The first nine digits, sex, date and county, name a pool of 1000 serials. Malformed
        // codes have no pool and yield an empty prefix.
        const auto prefixOf = [](const QString& c) { return digitsOnly(c).size() == 13 ? c.left(9) : QString(); };
        QHash<QString, int> used;
        // Originals fill their pool from the start, since no replacement may equal one. With 400
        // originals under a prefix, 600 replacements bring the count to 1000 and the pool is
        // treated as full.
        for (const QString& o : originals)
            if (const QString p = prefixOf(o); !p.isEmpty()) ++used[p];
        QSet<QString> taken;
        for (const QString& o : originals) {
            QString v;
            for (quint32 attempt = 0;;) {
                if (attempt > 400000) throw StorageError("Nu am gasit inlocuitori pentru toate valorile: " + o);
                v = makeCnp(o, attempt);
                const QString p = prefixOf(v);
                // Tested only at the first attempt of a tier, when the prefix has just been set.
                // Adding 1000 lands on the first attempt of the next tier, so the test runs again
                // there; without the jump a full pool would cost 1000 useless tries for each code.
                if (attempt % 1000 == 0 && !p.isEmpty() && used.value(p) >= 1000) {
                    attempt += 1000;
                    continue;
                }
                if (!taken.contains(v) && !seenCnps_.contains(v)) break;
                ++attempt;
            }
            taken.insert(v);
            // The replacement takes a place in the pool it landed in, which may belong to another
            // county or day than the original's.
            if (const QString p = prefixOf(v); !p.isEmpty()) ++used[p];
            cnps_.insert(o, v);
        }
    }
    give(seenCodes_, codes_, [this](const QString& o, quint32 a) { return makeCode(o, a); });
    give(seenAddresses_, addresses_, [this](const QString& o, quint32 a) {
        // The low bits choose the street and the bits from 16 up the number, 1 to 199. With 24
        // streets that makes 4,776 different addresses.
        const quint64 h = hash("adresa", o, a);
        return "STR. " + streetNames()[int(h % quint64(streetNames().size()))] + " NR. " +
               QString::number(1 + int((h >> 16) % 199));
    });
    int n = 0;
    // Reasons are numbered in sorted order, not hashed: MOTIV 1, MOTIV 2 and so on. A retry raises
    // both n and a, so if MOTIV 1 is itself an original, the next try is 2 + 1, MOTIV 3. Gaps in
    // the numbering are therefore normal.
    give(seenReasons_, reasons_, [&n](const QString&, quint32 a) { return "MOTIV " + QString::number(++n + int(a)); });
    // The counter is shared with the lambda above by reference, so it is reset for the operators
    // to start from 1 again.
    n = 0;
    give(seenOperators_, operators_, [&n](const QString&, quint32 a) {
        const QString k = QString::number(++n + int(a));
        return "PC" + k + " - operator" + k;
    });
    namesByLength_ = QStringList(seenNames_.begin(), seenNames_.end());
    // Equal lengths fall back to alphabetical order, because the iteration order of a QSet is not
    // fixed and text() must replace in the same order on every run.
    std::sort(namesByLength_.begin(), namesByLength_.end(), [](const QString& a, const QString& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
}

// These lookups return the argument itself when it has no replacement. That keeps blank text
// blank, but it also means that before assign() every value comes back unchanged.
QString Pseudonyms::name(const QString& o) const { return names_.value(o, o); }
QString Pseudonyms::cnp(const QString& o) const { return cnps_.value(o, o); }
QString Pseudonyms::code(const QString& o) const { return codes_.value(o, o); }
QString Pseudonyms::address(const QString& o) const { return addresses_.value(o, o); }
QString Pseudonyms::reason(const QString& o) const { return reasons_.value(o, o); }
QString Pseudonyms::operatorText(const QString& o) const { return operators_.value(o, o); }

// Works on the whole text with the maps assign() filled: digit runs first, then each noted name
// wherever it occurs. A name that was in no table column and no setting is unknown here and stays.
QString Pseudonyms::text(const QString& original) const {
    QString out = original;
    for (const QString& run : digitRuns(original)) out.replace(run, cnp(run));
    // Longest names first, so that "POP ION VASILE" is not cut by "POP ION".
    for (const QString& n : namesByLength_)
        if (out.contains(n)) out.replace(n, names_.value(n));
    return out;
}

namespace {

struct TableRoles {
    QString file;                 // path in the source
    QString target;               // path in the copy
    // Only the role columns this table really has; they stay empty for a log table.
    QStringList names, cnps, codes, addresses, reasons;
    bool log = false;             // the change log: ACTIUNE is text, UTILIZATOR an operator
};

// Drops the columns a table lacks, so the SQL built from the result never names a missing one. The
// comparison is case-sensitive.
QStringList present(const QStringList& wanted, const QStringList& columns) {
    QStringList out;
    for (const QString& c : wanted)
        if (columns.contains(c)) out << c;
    return out;
}

// A temporary table of the connection that maps originals to their replacements.
void loadMap(Database& db, const QString& name, const QHash<QString, QString>& values) {
    db.exec("CREATE TEMP TABLE IF NOT EXISTS " + name + "(old TEXT PRIMARY KEY, new TEXT)");
    // The table is reused under the same name: the text and operator maps are loaded again for
    // each log table, and rows left from the previous one would clash with the primary key.
    db.exec("DELETE FROM temp." + name);
    QJsonArray pairs;
    for (auto it = values.begin(); it != values.end(); ++it) pairs.append(QJsonArray{it.key(), it.value()});
    // The emptied table still exists at this point, so the updates that read it remain valid and
    // simply find no match.
    if (pairs.isEmpty()) return;
    // All pairs travel as one JSON parameter, which json_each unpacks into a row per pair. This
    // avoids a statement per pair and any limit on the number of bound parameters.
    db.exec("INSERT INTO temp." + name + " SELECT value->>0, value->>1 FROM json_each(?)",
            {QString::fromUtf8(QJsonDocument(pairs).toJson(QJsonDocument::Compact))});
}

}  // namespace

// Copies the tables first, then notes, assigns and rewrites inside the copy, so replacement never
// writes to the source. The checks before the try block throw without any cleanup, as nothing has
// been put in the target yet.
Outcome anonymizeFolder(const QString& sourceFolder, const QString& targetFolder, const Options& options,
                        const std::function<void(const QString& folder)>& writeModels) {
    const QFileInfo source(sourceFolder);
    if (!source.isDir()) throw StorageError("Folderul de date nu exista: " + sourceFolder);
    const QString cereriSource = Database::resolvePath(sourceFolder + "/Cereri.dbf");
    if (!Database::tableExists(cereriSource))
        throw StorageError("Folderul " + sourceFolder + " nu are tabela Cereri.");
    const QString src = source.canonicalFilePath();
    const QString dst = QFileInfo(targetFolder).absoluteFilePath();
    // Canonical paths resolve links and "..", so a link leading back into the source is
    // recognised. A folder that does not exist has no canonical path, hence the absolute one.
    const QString dstReal = QFileInfo(dst).exists() ? QFileInfo(dst).canonicalFilePath() : dst;
    // The slash matters: without it, a sibling such as /data/office2 would pass for a folder
    // inside /data/office.
    if (dstReal == src || dstReal.startsWith(src + "/"))
        throw StorageError("Copia nu poate fi scrisa in folderul de date: " + targetFolder);
    QDir target(dst);
    // Remembered for the failure path, which empties a folder that was already there but removes
    // one created here.
    const bool existed = target.exists();
    if (existed && !target.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        throw StorageError("Folderul copiei nu este gol: " + targetFolder);
    if (!existed && !QDir().mkpath(dst)) throw StorageError("Folderul copiei nu poate fi creat: " + targetFolder);

    Outcome outcome;
    try {
        // Declared inside the try block so that the connection object is destroyed before the
        // handler starts deleting the copy's files.
        Database db;
        Pseudonyms ps(options);
        QList<TableRoles> tables;
        QSet<QString> copied;
        QStringList bases{"Cereri.dbf", "Oameni.dbf", "LOG.DBF"};
        for (int year : LogArchiveYears(workplaceForDataFolder(sourceFolder))) bases << QString("Log%1.dbf").arg(year);
        for (const QString& base : bases) {
            const QString file = Database::resolvePath(sourceFolder + "/" + base);
            if (!Database::tableExists(file)) continue;
            TableRoles t;
            t.file = file;
            t.target = dst + "/" + QFileInfo(file).fileName();
            const QList<ColumnDef> columns = db.columns(file);
            QStringList names;
            for (const ColumnDef& c : columns) names << c.name;
            // Matches LOG.DBF and the yearly archives alike. Their columns get no roles, because
            // people appear there inside free text.
            t.log = base.startsWith("Log", Qt::CaseInsensitive);
            if (!t.log) {
                t.names = present(kNameColumns, names);
                t.cnps = present(kCnpColumns, names);
                t.codes = present(kCodeColumns, names);
                t.addresses = present(kAddressColumns, names);
                t.reasons = present(kReasonColumns, names);
            }
            // Through the engine: the live rows only, read under its locks.
            db.createTable(t.target, columns);
            // SELECT * depends on the target having been created from the same column list, in the
            // same order.
            const qint64 rows = db.exec("INSERT INTO " + Database::table(t.target) + " SELECT * FROM " + Database::table(file));
            if (base == "Cereri.dbf") outcome.applications = rows;
            else if (base == "Oameni.dbf") outcome.members = rows;
            else outcome.logEntries += rows;
            // Lower case, because the final listing compares names without regard to case.
            copied.insert(QFileInfo(file).fileName().toLower());
            tables << t;
        }

        // Everything that will be replaced is noted first.
        for (const TableRoles& t : tables) {
            QStringList cols = t.names + t.cnps + t.codes + t.addresses + t.reasons;
            if (t.log) cols = QStringList{"ACTIUNE", "UTILIZATOR"};
            if (cols.isEmpty()) continue;
            // Reads the copy, after all tables are in it. Every table has to be noted before
            // assign(), or a person's value from an unread table could be handed out as somebody
            // else's replacement.
            db.forEach("SELECT DISTINCT " + cols.join(",") + " FROM " + Database::table(t.target), {},
                       [&](const QStringList& columns, const QVariantList& row) {
                           for (int i = 0; i < columns.size(); ++i) {
                               const QString c = columns[i].toUpper(), v = row.at(i).toString();
                               if (t.log && c == "ACTIUNE") {
                                   // A code mentioned only in the log still gets a replacement,
                                   // and is counted among the persons.
                                   for (const QString& r : Pseudonyms::digitRuns(v)) ps.noteCnp(r);
                               } else if (t.log) {
                                   ps.noteOperator(v);
                               } else if (t.names.contains(c)) {
                                   ps.noteName(v);
                               } else if (t.cnps.contains(c)) {
                                   ps.noteCnp(v);
                               } else if (t.codes.contains(c)) {
                                   ps.noteCode(v);
                               } else if (t.addresses.contains(c)) {
                                   ps.noteAddress(v);
                               } else {
                                   ps.noteReason(v);
                               }
                           }
                           return true;
                       });
        }
        const QString settingsFile = sourceFolder + "/Focuvia.set";
        ini::IniDocument settings;
        const bool hasSettings = QFile::exists(settingsFile);
        if (hasSettings) {
            QFile f(settingsFile);
            if (!f.open(QIODevice::ReadOnly)) throw StorageError("Fisierul " + settingsFile + " nu poate fi citit.");
            settings = ini::IniDocument::fromBytes(f.readAll());
            for (const QString& key : kSignatories) {
                QString v;
                // Signatories join the same set as applicants, so one who also appears in a table
                // gets the same synthetic name in both, and log texts naming them are covered too.
                if (settings.get("SETARI", key, &v)) ps.noteName(v);
            }
        }
        ps.assign();
        outcome.persons = ps.personCount();

        // Then each table is rewritten in one statement, through maps held by the connection.
        loadMap(db, "anon_name", ps.nameMap());
        loadMap(db, "anon_cnp", ps.cnpMap());
        loadMap(db, "anon_code", ps.codeMap());
        loadMap(db, "anon_address", ps.addressMap());
        loadMap(db, "anon_reason", ps.reasonMap());
        for (const TableRoles& t : tables) {
            if (t.log) {
                QHash<QString, QString> texts, operators;
                db.forEach("SELECT DISTINCT ACTIUNE, UTILIZATOR FROM " + Database::table(t.target), {},
                           [&](const QStringList&, const QVariantList& row) {
                               const QString a = row.at(0).toString(), u = row.at(1).toString();
                               // Maps the complete entry to its rewritten form, so the update can
                               // match by equality. Replacement names may be longer than the
                               // originals, so the result is cut at 120 characters.
                               if (!a.isEmpty()) texts.insert(a, ps.text(a).left(120));
                               if (!u.isEmpty()) operators.insert(u, ps.operatorText(u));
                               return true;
                           });
                loadMap(db, "anon_text", texts);
                loadMap(db, "anon_operator", operators);
                // A row without a match gives NULL from the subquery, and COALESCE then keeps the
                // old value. Empty cells rely on this, as they are not put in the maps.
                db.exec("UPDATE " + Database::table(t.target) +
                        " AS t SET ACTIUNE=COALESCE((SELECT new FROM temp.anon_text WHERE old=t.ACTIUNE), ACTIUNE),"
                        " UTILIZATOR=COALESCE((SELECT new FROM temp.anon_operator WHERE old=t.UTILIZATOR), UTILIZATOR)");
                continue;
            }
            QStringList sets;
            // Ties each role to the temporary table loaded for it above; the names in both places
            // must agree.
            const std::pair<const QStringList*, const char*> roles[] = {
                {&t.names, "anon_name"}, {&t.cnps, "anon_cnp"}, {&t.codes, "anon_code"},
                {&t.addresses, "anon_address"}, {&t.reasons, "anon_reason"}};
            for (const auto& [cols, map] : roles)
                for (const QString& c : *cols)
                    sets << c + "=COALESCE((SELECT new FROM temp." + map + " WHERE old=t." + c + ")," + c + ")";
            // One statement sets all role columns, each looked up by its value before the update.
            // With no role column there would be nothing after SET, so the statement is skipped.
            if (!sets.isEmpty()) db.exec("UPDATE " + Database::table(t.target) + " AS t SET " + sets.join(", "));
        }

        if (hasSettings) {
            for (const QString& key : kSignatories) {
                QString v;
                // Blank signatories were never noted and are left as they are.
                if (settings.get("SETARI", key, &v) && !v.trimmed().isEmpty()) settings.set("SETARI", key, ps.name(v));
            }
            QString v;
            // The office's administrator password and remembered account stay at the office.
            if (settings.get("INIT", "WIN", &v)) settings.set("INIT", "WIN", QString());
            if (settings.get("CONST", "MEMOPASS", &v)) settings.set("CONST", "MEMOPASS", "NU");
            // The office key of the encrypted backups stays in the office.
            settings.eraseSection("CRIPTARE");
            QFile out(dst + "/Focuvia.set");
            if (!out.open(QIODevice::WriteOnly) || out.write(settings.toBytes()) < 0)
                throw StorageError("Fisierul Focuvia.set al copiei nu poate fi scris.");
            copied.insert("focuvia.set");
        }
        const QString months = sourceFolder + "/Luni.lst";
        if (QFile::exists(months)) {
            if (!QFile::copy(months, dst + "/Luni.lst")) throw StorageError("Lista lunilor nu poate fi copiata.");
            copied.insert("luni.lst");
        }
        // Has to run before the listing below, which does not report a source file as left out
        // when the copy holds one of the same name.
        if (writeModels) writeModels(dst);
        for (const QFileInfo& f : QDir(sourceFolder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
            // the models of the copy are the program's own; lock files belong to the original
            if (!copied.contains(f.fileName().toLower()) && !QFile::exists(dst + "/" + f.fileName()) &&
                !f.fileName().endsWith(".lock", Qt::CaseInsensitive))
                outcome.leftOut << f.fileName();
    } catch (...) {
        // Nothing half made stays behind.
        if (existed) {
            // The folder was checked to be empty at the start, so its contents come from this run;
            // the folder itself is kept.
            for (const QFileInfo& f : QDir(dst).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
                f.isDir() ? QDir(f.filePath()).removeRecursively() : QFile::remove(f.filePath());
        } else {
            QDir(dst).removeRecursively();
        }
        // Passes the original exception on, so the caller still gets the reason.
        throw;
    }
    return outcome;
}

}  // namespace focuvia::anonymize
