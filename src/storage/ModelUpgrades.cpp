// The faulty shipped models and what an office that edited one has to correct in it.
#include "storage/ModelUpgrades.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace focuvia {
namespace {

// Sorts the known models of the data folder by the SHA-256 of their bytes. UpgradeModels walks the
// table of faulty models, finds each file with dataFile and hashes it with digestOf: a faulty
// shipped version is deleted, while a copy that matches neither a faulty version nor the current
// one counts as edited and is kept. Nothing is written here in place of a deleted file, so the
// caller has to extract the models again when replaced is not empty. The two digest lookups read
// the same table.
struct FaultyModel {
    const char* file;
    const char* current;  // SHA-256 of the model shipped now (never reported as edited)
    QStringList digests;  // SHA-256 of each faulty shipped version
    const char* correct;  // what to correct in an edited copy; empty: nothing the office must do
    // For the change log, cut to 120 characters by UpgradeModels. It is read only when correct has
    // text, so the two are left empty together.
    const char* logText;
};

const QList<FaultyModel>& faultyModels() {
    // When a faulty model is corrected again, its former current digest has to join digests;
    // otherwise an untouched copy of that version matches neither and is treated as edited.
    static const QList<FaultyModel> models = {
        {"Stat.xlsx",
         "5a01e57504a01b14f8b049ffc4e4d2f18837b1a86ac8f87b0b3b097755c6e86c",
         {"61819ecae33fdd478cec70b1d8087864e24a30ac5f91af1fdb43b30bb1013712"},
         "Corectati pe toate cele trei foi formulele randului TOTAL GENERAL: suma trebuie sa inceapa "
         "sub randul cu numerele coloanelor (de exemplu =SUM(G10:G11), nu =SUM(G8:G11)); altfel "
         "totalul aduna si numerele coloanelor.",
         "Stat.xlsx modificat, pastrat: TOTAL GENERAL sa inceapa sub randul cu numerele coloanelor"},
        {"StabilireU.xlsx",
         "95287b8128041ded441218012c13e68b5425d948e5d81e8cdbfa005d95fda773",
         {"54cc7915950051544f5c56e9c808856d9eabb7e1cad5053ab336294190148602"},
         "Scrieti in foaia Dispozitie \"Primarul [LocArt][Loc]\" in loc de \"Primarul [TipLoc] [Loc]\" "
         "(Primarul orasului ..., nu Primarul ORASUL ...).",
         "StabilireU.xlsx modificat, pastrat: Primarul [LocArt][Loc] in loc de [TipLoc] [Loc]"},
        {"Modificare.rtf",
         "c7433497493d7c4bed36386920b9a19dcf619ec25d7121839b1152d8fb99ae69",
         {"613a42f9bdef5af0b8d8df4b3af9f3d942753a8930e8db6d8f4d877a243c09c1"},
         "Scrieti \"Primarul [LocArt][Loc]\" in loc de \"Primarul [TipLoc] [Loc]\" "
         "(Primarul orasului ..., nu Primarul ORASUL ...).",
         "Modificare.rtf modificat, pastrat: Primarul [LocArt][Loc] in loc de [TipLoc] [Loc]"},
        {"Incetare.rtf",
         "b3f0098b67af6b17c17760953f55055059d31170d6480326c1d04cea7538c009",
         {"490fd385e95ca10111db977a7ed4e2b9829e2469adca0f528025fbc50421b1ab"},
         "Scrieti \"Primarul [LocArt][Loc]\" in loc de \"Primarul [tiploc] [Loc]\" "
         "(Primarul orasului ..., nu Primarul ORASUL ...).",
         "Incetare.rtf modificat, pastrat: Primarul [LocArt][Loc] in loc de [tiploc] [Loc]"},
        {"Respingere.rtf",
         "a28465fef74f953a1cabd541b2960b05e5d90087208179c5faa2e951ecb3aea2",
         {"662647c5e17dfb5f4a1fa2883c15ab5b397ccb0d957267755a844900213ced0c"},
         "Scrieti \"Primarul [LocArt][Loc]\" in loc de \"Primarul [tiploc] [Loc]\" "
         "(Primarul orasului ..., nu Primarul ORASUL ...).",
         "Respingere.rtf modificat, pastrat: Primarul [LocArt][Loc] in loc de [tiploc] [Loc]"},
        // Only the page setup or a diacritic changed: an unedited copy is replaced, an edited
        // one is left alone.
        {"Stabilire.rtf", "6f4bf2855ff22237bd0ae3837eda49b56f6c0259c33dd8bb357207f52d8ca46c",
         {"29ac47dbcdf9f6b391cfa1bedcc2f2882cd649ec061077faf4542f369cabdfa4"}, "", ""},
        {"Anexa14.xlsx", "7166594a1dc6221d6ad5f3fcc626bbd8b12cd945ecb4bde9162b6c0b6e355337",
         {"c035fe03cfe5bc0b9020b48ded55661ae1bf7b1c672d4dda004494e64af65e0d"}, "", ""},
        {"Anexa15.xlsx", "c84ceff66a7422388a2057ae716781895b09a55f4c6599461b9f7583c10143a8",
         {"3179bbfb65a12cc6c9a5a650d07de4d0d2d4fff6f6f80b185315e84280cd5df7"}, "", ""},
        {"Anexa16.xlsx", "0fa35e54fd197b8fc90f3b141f112b6df0f2a980ba1ba70bb30fb7652a826cfa",
         {"31b791f52e8fad4ae90617d1cf0035fe89c95879cebac336f02d3fda60133f01"}, "", ""},
        {"Anexa17.xlsx", "dfb2017c66edb88015619641f8c3469f4eef3b5a5c6e4fd70849db28e001c995",
         {"c50a0d829644566a19e38ea887b0b2fe539f79b9a7690d0ad74ce97c59962802"}, "", ""},
    };
    return models;
}

// Only looked for and reported, not deleted: changes made in them may still have to be carried
// over by hand.
const char* const kOldModels[] = {"Stat.xls", "StabilireU.xls", "Anexa14.xls", "Anexa15.xls", "Anexa16.xls",
                                  "Anexa17.xls"};

// The data-folder file of that name, whatever its case; empty when there is none.
QString dataFile(const QDir& dir, const QStringList& entries, const QString& name) {
    // Searches the listing the caller took, so the returned path has the spelling found on disk.
    // Where two spellings of a name exist, the first in the listing wins.
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return dir.filePath(entry);
    return {};
}

QString digestOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    // A read that fails halfway gives an empty text, not the digest of part of the file, which
    // would match no known version and pass for an edited copy.
    if (!h.addData(&f)) return {};
    // toHex gives lower-case digits and the digests are compared case-sensitively, so those in the
    // table must be lower case too.
    return QString::fromLatin1(h.result().toHex());
}

}  // namespace

QString currentModelDigest(const QString& file) {
    for (const FaultyModel& m : faultyModels())
        if (file.compare(QLatin1String(m.file), Qt::CaseInsensitive) == 0) return QLatin1String(m.current);
    return {};
}

QStringList faultyModelDigests(const QString& file) {
    for (const FaultyModel& m : faultyModels())
        if (file.compare(QLatin1String(m.file), Qt::CaseInsensitive) == 0) return m.digests;
    return {};
}

ModelUpgradeReport UpgradeModels(const Workplace& w, bool tell) {
    ModelUpgradeReport report;
    const QDir dir(w.dataFolder);
    // Taken once for both searches below; the deletions in the loop cannot disturb the second
    // search, which looks for other names.
    const QStringList entries = dir.entryList(QDir::Files);
    for (const FaultyModel& m : faultyModels()) {
        const QString path = dataFile(dir, entries, QLatin1String(m.file));
        if (path.isEmpty()) continue;
        const QString digest = digestOf(path);
        // The empty digest has to be sorted out before the edited case, or a file that cannot be
        // opened would be reported as modified.
        if (digest.isEmpty() || digest == QLatin1String(m.current)) continue;  // unreadable now, or current
        if (m.digests.contains(digest)) {
            // A copy that cannot be deleted (held open) stays until a later start.
            if (QFile::remove(path)) report.replaced << QLatin1String(m.file);
            continue;
        }
        // For a model with an empty correct text, *m.correct is the terminating zero, so its
        // edited copy is kept without a notice.
        if (tell && *m.correct)
            report.notices << ModelNotice{QLatin1String(m.file),
                                          QStringLiteral("Modelul %1 din folderul de date a fost modificat la primarie "
                                                         "si nu a fost inlocuit cu forma corectata.\r%2")
                                              .arg(QLatin1String(m.file), QLatin1String(m.correct)),
                                          QString::fromLatin1(m.logText).left(120)};
    }
    if (tell) {
        QStringList old;
        // Whole names are compared, so "Stat.xlsx" is not taken for "Stat.xls". The names
        // collected keep their spelling on disk.
        for (const char* name : kOldModels)
            if (const QString p = dataFile(dir, entries, QLatin1String(name)); !p.isEmpty())
                old << QFileInfo(p).fileName();
        if (!old.isEmpty()) {
            const QString list = old.join(", ");
            // One notice covers all the old models found. With all six names the log text would
            // have 147 characters; the cut to 120 takes only the end of the advice, as the list of
            // names ends at character 89.
            report.notices << ModelNotice{
                old.join(","),
                QStringLiteral("In folderul de date se afla modelele vechi %1.\rProgramul foloseste acum modelele "
                               ".xlsx (Stat.xlsx, StabilireU.xlsx, Anexa14.xlsx ... Anexa17.xlsx): modificarile "
                               "facute in fisierele vechi trebuie facute din nou in modelele .xlsx.")
                    .arg(list),
                QStringLiteral("Modele vechi %1: se folosesc modelele .xlsx, refaceti in ele modificarile").arg(list)
                    .left(120)};
        }
    }
    return report;
}

}  // namespace focuvia
