// focuvia-tool soak DOSARDATE POST OPERATII JURNAL [SEMINTE]
// One workstation's work on a shared data folder, for the several-workstation and fault
// tests: adds applications with members, changes and deletes its own ones and takes the
// counter "SOAK", through the register's own rules, in the working month of the folder.
// The workstation has its own program and Temp folder beside the data folder (post<N>).
// A journal that exists is read first and continued.
//
// Every operation is written to the journal twice: "? <op>" before it starts and the
// outcome line after it ended, so that a workstation killed in the middle leaves at most
// one operation whose outcome is unknown:
//   A <nrcrt> <nr_cere> <members> <income>   added
//   C <nrcrt> <income>                       changed
//   D <nrcrt>                                deleted
//   K <value>                                counter taken
// Exit code 0 when every operation went through; 1 at the first refusal or error (its
// message on stderr).
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include "ToolCommand.h"
#include "applications/aid/Aid.h"
#include "applications/fields/Cnp.h"
#include "applications/register/ApplicationEditor.h"
#include "applications/register/RegisterList.h"
#include "core/QuietOperator.h"
#include "core/Settings.h"
#include "storage/Counters.h"
#include "storage/dbf/StorageError.h"
#include "storage/sql/Database.h"

namespace {

using namespace focuvia;

QString cnpFor(qint64 n) {
    const QString first = QString::number(1 + (n / 100000) % 2) + "800101" + QString("%1").arg(n % 100000, 5, 10, QChar('0'));
    return first + QString::number(fields::cnpControlDigit(first));
}

int runSoak(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.size() < 4 || args.size() > 5) {
        err << "Folosire: focuvia-tool soak DOSARDATE POST OPERATII JURNAL [SEMINTE]\n";
        return 2;
    }
    const int post = args[1].toInt();
    const int ops = args[2].toInt();
    Workplace w;
    w.dataFolder = w.localDataFolder = QDir::cleanPath(QDir(args[0]).absolutePath());
    w.programFolder = QFileInfo(w.dataFolder).absolutePath() + "/post" + QString::number(post);
    w.tempFolder = w.programFolder + "/Temp";
    w.machineSettingsFolder = w.programFolder;
    w.operatorText = "POST" + QString::number(post) + " - soak";
    QDir().mkpath(w.tempFolder);
    // A workstation started again on its journal carries on with its own applications; one
    // it was deleting when it was stopped is left alone.
    std::vector<qint64> mine;
    qint64 serial = 0;
    {
        QFile old(args[3]);
        QString pending;
        qint64 subject = 0;
        if (old.open(QIODevice::ReadOnly))
            for (const QByteArray& raw : old.readAll().split('\n')) {
                const QStringList word = QString::fromUtf8(raw).split(' ', Qt::SkipEmptyParts);
                if (word.isEmpty()) continue;
                if (pending == "D" && word[0] == "?") std::erase(mine, subject);
                if (word[0] == "?") {
                    pending = word.value(1);
                    subject = word.value(2).toLongLong();
                    serial += pending == "A";
                    continue;
                }
                pending.clear();
                if (word[0] == "A") mine.push_back(word[1].toLongLong());
                else if (word[0] == "D") std::erase(mine, word[1].toLongLong());
            }
        if (pending == "D") std::erase(mine, subject);
    }
    QFile journal(args[3]);
    if (!journal.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        err << "Jurnalul \"" << args[3] << "\" nu poate fi scris.\n";
        return 1;
    }
    auto note = [&journal](const QString& line) { journal.write((line + "\n").toUtf8()); };

    QRandomGenerator rng(args.size() == 5 ? args[4].toUInt() : quint32(post) * 7919u);
    Database db;
    const Settings settings(w);
    LastMessageOperator op;
    aid::reloadBrackets(settings);
    reg::RegisterEnv env{db, w, settings, op, [&settings] { return settings.read("VARIABILE", "LUNA_LUCRU"); }};
    reg::EditorMemory memory;
    try {
        for (int i = 0; i < ops; ++i) {
            const int dice = int(rng.bounded(100));
            if (dice < 40 || mine.empty()) {
                ++serial;
                const qint64 nrCere = qint64(post) * 100000 + serial;
                const int members = 1 + int(rng.bounded(3));
                const int income = 10 * int(1 + rng.bounded(30));
                note("? A " + QString::number(nrCere));
                reg::ApplicationEditor editor(env, memory);
                editor.openNew();
                reg::EditorForm& f = editor.form();
                f.cnpSol = cnpFor(nrCere % 200000);
                f.subSemn = QString("POST%1 ŞTEFĂNESCU %2").arg(post).arg(serial);
                editor.applicantNameChanged();
                f.localit = "BÂRLAD";
                f.nrMembri = QString::number(members);
                f.venitTotal = QString::number(income);
                f.furnizor = "ENEL ENERGIE";
                f.codClient = "12345";
                f.anulDec = "2024";
                f.nrCere = QString::number(nrCere);
                for (int m = 0; m < members; ++m)
                    editor.addMember({QString("MEMBRU ŢĂRANU %1").arg(m), cnpFor(nrCere % 200000), "100", m == 0 ? 0 : 3});
                if (!editor.save()) {
                    err << "Adaugare refuzata: " << op.last << "\n";
                    return 1;
                }
                const qint64 nrcrt = reg::writeNewApplication(editor);
                mine.push_back(nrcrt);
                note(QString("A %1 %2 %3 %4").arg(nrcrt).arg(nrCere).arg(members).arg(income));
            } else if (dice < 65) {
                const qint64 nrcrt = mine[rng.bounded(quint32(mine.size()))];
                const int income = 10 * int(1 + rng.bounded(30));
                note("? C " + QString::number(nrcrt));
                reg::ApplicationEditor editor(env, memory);
                if (!editor.openExisting(nrcrt)) {
                    err << "Cererea " << nrcrt << " a disparut.\n";
                    return 1;
                }
                editor.form().venitTotal = QString::number(income);
                if (!editor.save()) {
                    err << "Modificare refuzata: " << op.last << "\n";
                    return 1;
                }
                reg::writeChangedApplication(editor);
                note(QString("C %1 %2").arg(nrcrt).arg(income));
            } else if (dice < 80) {
                const size_t at = rng.bounded(quint32(mine.size()));
                const qint64 nrcrt = mine[at];
                note("? D " + QString::number(nrcrt));
                reg::RegisterList list(env);
                list.setSearch(QString("POST%1 ").arg(post));
                list.reload();
                const int shown = list.indexOf(nrcrt);
                if (shown < 0 || !list.deleteRow(shown)) {
                    err << "Cererea " << nrcrt << " nu a putut fi stearsa.\n";
                    return 1;
                }
                mine.erase(mine.begin() + qsizetype(at));
                note(QString("D %1").arg(nrcrt));
            } else {
                note("? K");
                note(QString("K %1").arg(TakeCounter(settings, "SOAK")));
            }
        }
    } catch (const StorageError& e) {
        err << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        err << e.what() << "\n";
        return 1;
    }
    out << "OK " << ops << " operatii\n";
    return 0;
}

focuvia::tool::ToolCommandRegistration reg{"soak", "soak DOSARDATE POST OPERATII JURNAL [SEMINTE]", runSoak};

}  // namespace
