// Rules of the administration window.
#include "safety/admin/Administration.h"

#include "core/Platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/Helpers.h"

namespace focuvia::admin {

namespace {

QString clean(const QString& text) { return CleanText(text); }

// Strips every trailing slash or backslash but keeps at least one character, so "/srv/date//"
// becomes "/srv/date" and the root "/" stays "/".
QString withoutTrailingSlash(QString folder) {
    while (folder.size() > 1 && (folder.endsWith('/') || folder.endsWith('\\'))) folder.chop(1);
    return folder;
}

// Both paths are normalised first, so doubled separators and ".." parts do not matter. The
// comparison is on text only; nothing is looked up on disk.
bool samePath(const QString& a, const QString& b) {
    return QDir::cleanPath(a).compare(QDir::cleanPath(b), Qt::CaseInsensitive) == 0;
}

// A folder counts as a data folder only when all three tables are in it. A folder that does not
// exist lists nothing and so fails at the first name.
bool hasCoreTables(const QString& folder) {
    for (const char* name : {"Cereri.dbf", "Oameni.dbf", "Log.dbf"}) {
        // File names are compared without regard to case.
        const QDir dir(folder);
        // QDir::Files leaves directories out, so a subfolder named "Log.dbf" would not pass for
        // the table.
        const QStringList found = dir.entryList({QString::fromLatin1(name)}, QDir::Files);
        if (found.isEmpty()) return false;
    }
    return true;
}

}  // namespace

// The position in this list is the value held in judet, the source of the two-digit code and the
// meaning of kBacauIndex. The order is not strictly alphabetical (BRASOV stands before BRAILA), so
// sorting or inserting entries would change codes. Abbreviations are not unique: BUCURESTI and its
// six sectors share "B".
const std::array<County, 48>& counties() {
    static const std::array<County, 48> all{{
        {"ALBA", "AB"},      {"ARAD", "AR"},          {"ARGES", "AG"},
        {"BACAU", "BC"},     {"BIHOR", "BH"},         {"BISTRITA-NASAUD", "BN"},
        {"BOTOSANI", "BT"},  {"BRASOV", "BV"},        {"BRAILA", "BR"},
        {"BUZAU", "BZ"},     {"CARAS-SEVERIN", "CS"}, {"CALARASI", "CL"},
        {"CLUJ", "CJ"},      {"CONSTANTA", "CT"},     {"COVASNA", "CV"},
        {"DAMBOVITA", "DB"}, {"DOLJ", "DJ"},          {"GALATI", "GL"},
        {"GIURGIU", "GR"},   {"GORJ", "GJ"},          {"HARGHITA", "HR"},
        {"HUNEDOARA", "HD"}, {"IALOMITA", "IL"},      {"IASI", "II"},
        {"ILFOV", "IF"},     {"MARAMURES", "MM"},     {"MEHEDINTI", "MH"},
        {"MURES", "MS"},     {"NEAMT", "NT"},         {"OLT", "OT"},
        {"PRAHOVA", "PH"},   {"SATU-MARE", "SM"},     {"SALAJ", "SJ"},
        {"SIBIU", "SB"},     {"SUCEAVA", "SV"},       {"TELEORMAN", "TR"},
        {"TIMIS", "TM"},     {"TULCEA", "TL"},        {"VASLUI", "VS"},
        {"VALCEA", "VL"},    {"VRANCEA", "VN"},       {"BUCURESTI", "B"},
        {"SECTOR 1", "B"},   {"SECTOR 2", "B"},       {"SECTOR 3", "B"},
        {"SECTOR 4", "B"},   {"SECTOR 5", "B"},       {"SECTOR 6", "B"},
    }};
    return all;
}

// The argument is put in upper case but not trimmed, and the list holds plain ASCII names, so
// "Bacau" gives 3 while an empty or differently spelled name gives -1.
int countyIndex(const QString& name) {
    const QString wanted = name.toUpper();
    const auto& all = counties();
    for (size_t i = 0; i < all.size(); ++i)
        if (wanted == QLatin1String(all[i].name)) return int(i);
    return -1;
}

// Every negative index gives "00", which no county has. ALBA at position 0 gives "01" and
// BUCURESTI at position 41 gives "42".
QString countyCode(int index) {
    const int code = index < 0 ? 0 : index + 1;
    return QString::number(code).rightJustified(2, '0');
}

const QStringList& uatKinds() {
    static const QStringList kinds{"U.A.T.", "Comuna", "Primaria", "Orasul", "Municipiul"};
    return kinds;
}

// The settings keep the position in this list, not the text, so reordering the entries would
// change the meaning of values already stored.
const QStringList& localityTypes() {
    static const QStringList types{"COMUNA", "ORASUL", "MUNICIPIUL"};
    return types;
}

// Without a valid position the name is empty. Saving then writes an empty JUDET, which countyIndex
// turns back into -1 at the next load.
QString AdministrationValues::countyName() const {
    if (judet < 0 || judet >= int(counties().size())) return {};
    return QString::fromLatin1(counties()[size_t(judet)].name);
}

// Spaces and any leading non-digits are dropped, the rest is padded to ten digits, and the last
// digit is checked against a weighted sum of the first nine. "RO 124" becomes "0000000124": the
// sum is 1*3 + 2*2 = 7, 70 mod 11 is 4, and the last digit is 4, so it passes.
bool isValidFiscalCode(const QString& text) {
    QString t = text.toUpper();
    t.remove(QChar(' '));
    if (t.size() < 3) return false;
    int start = 0;
    while (start < t.size() && !t[start].isDigit()) ++start;
    t = t.mid(start);
    // isDigit() also accepts digits of other scripts, so the range is checked again here. The
    // subtraction of '0' below relies on it to give 0 to 9.
    for (QChar c : t)
        if (c < QChar('0') || c > QChar('9')) return false;
    // The length is tested again because the prefix is gone by now. Text with no digit at all is
    // empty at this point and fails here.
    if (t.size() > 10 || t.size() < 3) return false;
    t = t.rightJustified(10, '0');
    static const int weights[9] = {7, 5, 3, 2, 1, 7, 5, 3, 2};
    int sum = 0;
    for (int i = 0; i < 9; ++i) sum += (t[i].unicode() - '0') * weights[i];
    const int control = t[9].unicode() - '0';
    // The outer modulo turns a remainder of 10 into control digit 0. For "400" the sum is 4*3 =
    // 12, 120 mod 11 is 10, and the expected digit is 0.
    return control == ((sum * 10) % 11) % 10;
}

void loadAdministrationSettings(const Settings& s, AdministrationValues& v, const QString& homeFolder) {
    // 1. Automatic-save folder; on first use on this computer the first usable of the
    // system's candidates (the home folder's Salvari_Date; on Windows D: to G:).
    QString saves = s.readLocal("CALESALVARI");
    // Only an empty value starts the search. clearBackupFolder stores "-", which is not empty, so
    // a backup the operator switched off is not switched on again here.
    if (saves.isEmpty()) {
        for (const QString& candidate : platform::defaultSaveFolders(homeFolder)) {
            // mkpath also succeeds for a folder that already exists, so the first candidate that
            // exists or can be created wins and is stored for later starts.
            if (QDir().mkpath(candidate)) {
                saves = candidate;
                s.writeLocal("CALESALVARI", saves);
                break;
            }
        }
        // This "-" is not written to the settings, so the next load tries the candidates again.
        if (saves.isEmpty()) saves = "-";
    }
    v.caleSalvari = saves;
    // 2. Network folder.
    const QString server = s.readLocal("SERVER");
    // clearServerFolder stores an empty string, which comes back here as "-", the sign for local
    // work.
    v.caleServer = server.isEmpty() ? QStringLiteral("-") : server;
    // 3. UAT kind.
    const QString uat = s.read("SETARI", "UAT");
    // The first kind is set before the search, so an unknown or empty setting still gives a valid
    // entry. A match takes the spelling of the list, not that of the settings.
    v.uat = uatKinds().first();
    for (const QString& k : uatKinds())
        if (k.compare(uat, Qt::CaseInsensitive) == 0) v.uat = k;
    // 4.
    v.localit = s.read("SETARI", "PRIMARIA");
    v.codFiscal = s.read("SETARI", "SIRUES");
    // 5. County, the county rule, then the stored county code wins.
    v.judet = countyIndex(s.read("SETARI", "JUDET"));
    // The position must be set before this call, because the rule derives the code from it.
    applyCountyChange(v);
    // This replaces whatever the rule filled in. If the stored code is empty, checkForSave
    // completes it before the next save.
    v.codJud = s.read("SETARI", "CODJUD");
    // 6.
    v.primar = s.read("SETARI", "PRIMAR");
    // The secretary is kept under the key VICEPRIMAR. Saving uses the same pair, so the key can
    // only be changed in both places together.
    v.secretar = s.read("SETARI", "VICEPRIMAR");
    v.contabil = s.read("SETARI", "CONTABIL");
    v.intocmit = s.read("SETARI", "INTOCMIT");
    v.director = s.read("SETARI", "DIRECTOR");
    // 7.
    bool ok = false;
    const int tip = s.read("SETARI", "TIPLOC").trimmed().toInt(&ok);
    // The value is a position in localityTypes, so text that is not a number and positions outside
    // the list, such as 3, fall back to 0.
    v.tipLoc = (ok && tip >= 0 && tip < localityTypes().size()) ? tip : 0;
    // 8. Bracket table (present keys as text) and supplements (numbers cut to whole lei).
    const QString missing = QStringLiteral("\x01");
    for (int i = 0; i < kBrackets; ++i) {
        // The marker tells an absent key from one stored empty: an absent key keeps the value
        // already in v (the default "200" for Lim1), while an empty one replaces it. Keys count
        // from 1, array positions from 0.
        const QString lim = s.read("SETARI", QString("Lim%1").arg(i + 1), missing);
        if (lim != missing) v.lim[size_t(i)] = lim;
        const QString cu = s.read("SETARI", QString("Cu%1").arg(i + 1), missing);
        if (cu != missing) v.cu[size_t(i)] = cu;
    }
    const std::pair<const char*, qint64*> supplements[] = {
        {"IndL", &v.indL}, {"IndG", &v.indG}, {"IndT", &v.indT}, {"IndE", &v.indE}, {"IndE2", &v.indE2}};
    for (const auto& [key, field] : supplements) {
        bool isNumber = false;
        const double value = s.read("SETARI", key).trimmed().toDouble(&isNumber);
        // The cast drops the fraction, so "70.9" becomes 70. Text that is not a number leaves the
        // field as it was.
        if (isNumber) *field = qint64(value);
    }
    // 9. Retention of the automatic backups, for the whole office.
    v.retention = backup::readRetention(s);
}

// The two folders are not written here; the folder functions below store them at once, for this
// computer only. The keys must stay the same as those in loadAdministrationSettings. The county
// goes out by name, the locality type by position.
bool saveAdministrationSettings(const Settings& s, const AdministrationValues& v) {
    bool ok = true;
    const std::pair<const char*, QString> texts[] = {{"UAT", v.uat},
                                                     {"PRIMARIA", v.localit},
                                                     {"SIRUES", v.codFiscal},
                                                     {"JUDET", v.countyName()},
                                                     {"CODJUD", v.codJud},
                                                     {"PRIMAR", v.primar},
                                                     {"VICEPRIMAR", v.secretar},
                                                     {"CONTABIL", v.contabil},
                                                     {"INTOCMIT", v.intocmit},
                                                     {"DIRECTOR", v.director},
                                                     {"TIPLOC", QString::number(v.tipLoc)}};
    // The write stands before "&& ok", so one failure does not stop the remaining values from
    // being written. The lines below keep the same order for the same reason.
    for (const auto& [key, value] : texts) ok = s.write("SETARI", key, value) && ok;
    for (int i = 0; i < kBrackets; ++i) {
        // Limits and amounts are edited as text but stored as numbers: " 200 " is written as 200,
        // and empty or unreadable text as 0.
        ok =
            s.writeNumber("SETARI", QString("Lim%1").arg(i + 1), v.lim[size_t(i)].trimmed().toDouble()) && ok;
        ok = s.writeNumber("SETARI", QString("Cu%1").arg(i + 1), v.cu[size_t(i)].trimmed().toDouble()) && ok;
    }
    const std::pair<const char*, qint64> supplements[] = {
        {"IndL", v.indL}, {"IndG", v.indG}, {"IndT", v.indT}, {"IndE", v.indE}, {"IndE2", v.indE2}};
    for (const auto& [key, value] : supplements) ok = s.writeNumber("SETARI", key, double(value)) && ok;
    ok = backup::writeRetention(s, v.retention) && ok;
    return ok;
}

// A code that is already filled in is kept, even when the county has changed. A caller that wants
// the code to follow the new county must empty codJud first.
bool applyCountyChange(AdministrationValues& v) {
    if (v.codJud.isEmpty()) v.codJud = countyCode(v.judet);
    return v.bacauChosen();
}

// The first failed check ends the run, so the operator sees one problem at a time. The values are
// changed in place, and the texts cleaned up to that point stay cleaned even when a check fails.
std::optional<FieldProblem> checkForSave(AdministrationValues& v) {
    v.localit = clean(v.localit);
    if (v.localit.isEmpty()) return FieldProblem{"Nu ati completat numele UAT!", "Localit"};
    if (v.judet < 0) return FieldProblem{"Nu ati ales Judetul!", "JudetC"};
    v.codFiscal = clean(v.codFiscal);
    if (v.codFiscal.isEmpty()) return FieldProblem{"Nu ati scris Codul Fiscal!", "CodFiscal"};
    if (!isValidFiscalCode(v.codFiscal)) return FieldProblem{"Cod Fiscal incorect!", "CodFiscal"};
    v.codJud = clean(v.codJud);
    // The county was checked above, so judet is not negative here and the derived code cannot be
    // "00".
    if (v.codJud.isEmpty()) applyCountyChange(v);
    return std::nullopt;
}

bool checkReportPreconditions(const QString& workingMonth, const AdministrationValues& v, Operator& op,
                              const QString& title) {
    const char* problem = nullptr;
    if (workingMonth.isEmpty())
        problem = "\rAlegeti mai intai luna de la butonul Perioada!";
    else if (v.localit.isEmpty())
        problem = "\rCompletati la Administrare denumirea UAT!";
    else if (v.judet < 0)
        problem = "\rAlegeti la Administrare Judetul!";
    else if (v.codFiscal.isEmpty())
        problem = "\rCompletati la Administrare Codul Fiscal";
    if (!problem) return true;
    op.message(title, QString::fromLatin1(problem), BtnOK, KindError);
    return false;
}

// Rows 0 to 9 give 1 to 10. Row 10, the last limit, and rows outside the table give -1.
int limChangeTarget(int row) { return (row >= 0 && row < kBrackets - 1) ? row + 1 : -1; }

FolderResult chooseServerFolder(const Workplace& w, const Settings& s, Operator& op,
                                AdministrationValues& v) {
    QString picked = op.pickFolder("Indicati baza de date din retea", w.dataFolder);
    if (picked.isEmpty()) return FolderResult::Unchanged;
    picked = withoutTrailingSlash(picked);
    // Neither the folder in use nor this computer's own data folder may become the server folder.
    if (samePath(picked, w.dataFolder) || samePath(picked, w.localDataFolder)) {
        op.message("Selectare Cale salvari", "Nu puteti salva aici!", BtnOK, KindError);
        return FolderResult::Unchanged;
    }
    if (hasCoreTables(picked)) {
        v.caleServer = picked;
        s.writeLocal("SERVER", picked);
        op.message("Conectat la server", "Conectarea la server a reusit!\rPorniti programul din nou !", BtnOK,
                   KindInfo);
        // The new folder is only stored here, not opened; the operator is told to start the
        // program again.
        return FolderResult::EndProgram;
    }
    op.message("Conectare server",
               "Baza de date " + picked + "\r" + "NU este corecta!" + "\r" + "Verificati ce-ati ales!", BtnOK,
               KindError);
    return FolderResult::Unchanged;
}

FolderResult clearServerFolder(const Settings& s, Operator& op, AdministrationValues& v, QObject* field) {
    // One character or less means that no server is set. Trimming matters because the line below
    // leaves "  -" in the field, which must count as empty too.
    if (v.caleServer.trimmed().size() < 2) {
        op.problemHint("Nu aveti ce sterge.", field);
        return FolderResult::Unchanged;
    }
    if (!askYesNo(op, "Stergere cale server", "Doriti sa va deconectati de la server?"))
        return FolderResult::Unchanged;
    v.caleServer = "  -";
    // The stored value is emptied while the field shows a dash; loading turns the empty value into
    // "-".
    s.writeLocal("SERVER", QString());
    op.message("Deconectat de la server", "Sunteti deconectat de la server!\rPorniti programul din nou !",
               BtnOK, KindInfo);
    return FolderResult::EndProgram;
}

FolderResult chooseBackupFolder(const Workplace& w, const Settings& s, Operator& op,
                                AdministrationValues& v) {
    // Tested before the picker opens, so a workstation in network mode is not asked for a folder
    // it could not use.
    if (w.mode() == Workplace::Mode::Network) {
        op.message("Salvare Automata", "Numai Serverul poate salva automat!", BtnOK, KindError);
        return FolderResult::Unchanged;
    }
    QString folder = op.pickFolder("Indicati calea salvarilor automate", v.caleSalvari);
    if (folder.isEmpty()) return FolderResult::Unchanged;
    folder = withoutTrailingSlash(folder);
    QFile probe(QDir(folder).filePath("test.txt"));
    // Creating a real file shows whether the folder can be written to. Until this succeeds,
    // neither the value nor the setting is touched.
    if (!probe.open(QIODevice::WriteOnly)) {
        op.message("Stabilire cale salvari",
                   "Nu pot scrie in " + folder + " !" + "\r" + "Alegeti alta cale, unde sa pot scrie!", BtnOK,
                   KindError);
        return FolderResult::Unchanged;
    }
    probe.close();
    probe.remove();
    v.caleSalvari = folder;
    s.writeLocal("CALESALVARI", folder);
    op.message("Salvari automate", "Calea pentru Salvari Automate este acum \r" + folder + ".", BtnOK,
               KindInfo);
    return FolderResult::Stored;
}

FolderResult clearBackupFolder(const Settings& s, Operator& op, AdministrationValues& v, QObject* field) {
    // Both "-" and an empty path count as switched off.
    if (v.caleSalvari.trimmed().size() < 2) {
        op.problemHint("Salvarea automata este deja dezactivata.", field);
        return FolderResult::Unchanged;
    }
    if (!askYesNo(op, "Stergere cale salvari", "Doriti sa dezactivati salvarea automata?"))
        return FolderResult::Unchanged;
    v.caleSalvari = "-";
    // The dash is stored, not an empty string, because loading answers an empty value by choosing
    // a default folder again.
    s.writeLocal("CALESALVARI", "-");
    op.message("Salvare Automata", "Salvarea automata a fost dezactivata!", BtnOK, KindInfo);
    return FolderResult::Stored;
}

// The arguments are positional. The county is passed as its position from 0, or -1 for none, not
// as the two-digit code. The placeholder keeps the fourth argument from being empty.
QStringList updaterArguments(const AdministrationValues& v) {
    const QString locality = v.localit.trimmed();
    return {QString::fromLatin1(kProductNumber), QString::fromLatin1(kVersionText), QString::number(v.judet),
            locality.isEmpty() ? QStringLiteral("nespecificata") : locality};
}

}  // namespace focuvia::admin
