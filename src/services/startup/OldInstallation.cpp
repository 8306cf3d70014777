// Taking over an old installation at the first start.
#include "services/startup/OldInstallation.h"

#include "core/Cp1250.h"
#include "core/IniFile.h"
#include "core/Platform.h"
#include "core/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <utility>
#include <vector>

namespace focuvia::startup {
namespace {

struct Entry {
    QString section, key, value;
};

// Every key=value of an INI file, in order, with its section.
std::vector<Entry> entriesOf(const QString& file) {
    // A file that cannot be read gives an empty list, so the take-over then copies no settings.
    std::vector<Entry> out;
    bool ok = false;
    const QByteArray bytes = platform::readWholeFile(file, &ok);
    if (!ok) return out;
    QString section;
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        const QString t = cp1250::decode(line).trimmed();
        if (t.isEmpty() || t.startsWith(u';')) continue;
        if (t.startsWith(u'[') && t.endsWith(u']')) {
            section = t.mid(1, t.size() - 2).trimmed();
            continue;
        }
        const qsizetype eq = t.indexOf(u'=');
        // Drops lines without "=", lines with an empty key such as "=5", and values that come
        // before the first section header.
        if (eq <= 0 || section.isEmpty()) continue;
        out.push_back({section, t.left(eq).trimmed(), ini::IniDocument::valueOf(t.mid(eq + 1))});
    }
    return out;
}

// The UAC copy of a folder under VirtualStore: C:\Program Files\X -> <store>\Program Files\X.
// The old program's paths are Windows paths, whatever system reads them here.
QString slashes(QString path) { return path.replace(u'\\', u'/'); }

// With store S, "C:\Dod" becomes "C:/Dod" and then "S/Dod": the first three characters, drive and
// slash, are cut. A path without a drive letter, such as "\\server\x", has no virtual copy and
// gives an empty string.
QString virtualCopy(const QString& folder, const QString& virtualStore) {
    const QString f = slashes(folder);
    if (virtualStore.isEmpty() || f.size() < 3 || f.at(1) != u':') return {};
    return QDir::cleanPath(virtualStore + "/" + f.mid(3));
}

// True only when a file was really copied, which is what the callers count and report. An existing
// target is kept.
bool copyIfMissing(const QString& from, const QString& to) {
    if (!QFileInfo::exists(from) || QFileInfo::exists(to)) return false;
    return QFile::copy(from, to);
}

}  // namespace

QStringList oldSettingsCandidates() {
#ifdef _WIN32
    QStringList out;
    const QString windir = QDir::fromNativeSeparators(qEnvironmentVariable("WINDIR"));
    // A variable that is not set adds no candidate, rather than a path starting at the root.
    if (!windir.isEmpty()) out << windir + "/DOD.dII";
    const QString local = QDir::fromNativeSeparators(qEnvironmentVariable("LOCALAPPDATA"));
    if (!local.isEmpty()) out << local + "/VirtualStore/Windows/DOD.dII";
    return out;
#else
    return {};
#endif
}

// The first candidate that is a file wins, even when it holds no CALE. programFolders then stays
// empty and only settings can be taken over.
std::optional<OldInstallation> findOldInstallation(const QStringList& settingsCandidates,
                                                   const QString& virtualStore) {
    for (const QString& file : settingsCandidates) {
        if (!QFileInfo(file).isFile()) continue;
        OldInstallation old;
        old.settingsFile = file;
        QString cale;
        // The first non-empty CALE counts, whichever section it is in.
        for (const Entry& e : entriesOf(file))
            if (e.key.compare("CALE", Qt::CaseInsensitive) == 0 && cale.isEmpty()) cale = e.value;
        if (!cale.isEmpty()) {
            // The virtualised copy first: where UAC sent the old program's writes, the
            // live local data are there.
            const QString copy = virtualCopy(cale, virtualStore);
            // For C:\Program Files\Dod and store S the list becomes S/Program Files/Dod, S/Program
            // Files (x86)/Dod, C:/Program Files/Dod. The folders are not checked for existence
            // here; the take-over passes over those that lack the files it looks for.
            if (!copy.isEmpty()) old.programFolders << copy;
            // The same folder under "Program Files (x86)" when the old one was 32-bit.
            const QString f = slashes(cale);
            // The closing slash keeps a path already under "Program Files (x86)" from matching and
            // getting the suffix twice.
            if (f.contains("/Program Files/", Qt::CaseInsensitive)) {
                QString x86 = f;
                x86.replace("/Program Files/", "/Program Files (x86)/", Qt::CaseInsensitive);
                const QString x86copy = virtualCopy(x86, virtualStore);
                if (!x86copy.isEmpty()) old.programFolders << x86copy;
            }
            old.programFolders << QDir::cleanPath(f);
        }
        return old;
    }
    return std::nullopt;
}

TakeOver takeOverOldInstallation(const OldInstallation& old, const QString& newSettingsFile,
                                 const QString& programFolder) {
    TakeOver r;
    const std::vector<Entry> entries = entriesOf(old.settingsFile);
    ini::update(newSettingsFile, [&](const auto& get, const auto& set) {
        for (const Entry& e : entries) {
            // Both describe the old program. runStartup writes this program's own CALE and VER
            // right after the take-over.
            if (e.key.compare("CALE", Qt::CaseInsensitive) == 0 || e.key.compare("VER", Qt::CaseInsensitive) == 0)
                continue;
            // A value already present in the new file wins over the old one.
            if (!get(e.section, e.key).isEmpty()) continue;
            set(e.section, e.key, e.value);
            r.taken << QString("%1 = %2").arg(e.key, e.value);
        }
    });
    // Local files: from the first old program folder (live copy first) that has them.
    for (const char* name : {"Local.set", "Motive.lst"}) {
        for (const QString& folder : old.programFolders) {
            const QString from = folder + "/" + QString::fromLatin1(name);
            if (!QFileInfo::exists(from)) continue;
            if (copyIfMissing(from, programFolder + "/" + QString::fromLatin1(name)))
                r.taken << QDir::toNativeSeparators(from);
            // The first folder that has the file settles it, copied or not, so an older version
            // further down the list is not used instead.
            break;
        }
    }
    const QString data = programFolder + "/Data";
    // Cereri.dbf stands for the whole set of tables: when this folder has it, no old table is
    // copied, so two data sets are not mixed. The name filter ignores case, so CERERI.DBF counts
    // too.
    const bool haveTables = !QDir(data).entryList({"Cereri.dbf"}, QDir::Files).isEmpty();
    if (!haveTables) {
        for (const QString& folder : old.programFolders) {
            const QDir oldData(folder + "/Data");
            if (oldData.entryList({"Cereri.dbf"}, QDir::Files).isEmpty()) continue;
            QDir().mkpath(data);
            int copied = 0;
            // Only files directly in the old Data folder are copied, not its subfolders. Files
            // already in the new folder are kept and left out of the count.
            for (const QString& f : oldData.entryList(QDir::Files))
                if (copyIfMissing(oldData.filePath(f), data + "/" + f)) ++copied;
            r.taken << QString("%1 (%2 fisiere)").arg(QDir::toNativeSeparators(oldData.path())).arg(copied);
            // One old folder supplies all the tables; taking the rest from another could join
            // tables of different ages.
            break;
        }
    }
    r.message = "Am preluat setarile instalarii vechi din " + QDir::toNativeSeparators(old.settingsFile) + ":\r" +
                (r.taken.isEmpty() ? QString("(nimic de preluat)") : r.taken.join("\r")) +
                "\r\rParola veche de administrare nu mai este valabila: setati una noua la Administrare."
                "\rProgramul vechi nu vede blocarile acestui program: nu lucrati cu amandoua pe aceleasi date,"
                "\rtreceti toate calculatoarele biroului deodata.";
    return r;
}

}  // namespace focuvia::startup
