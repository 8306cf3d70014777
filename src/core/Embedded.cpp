// Writing out the embedded files.
#include "core/Embedded.h"

#include "core/DesktopDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "core/Helpers.h"

namespace focuvia {

namespace {

// The editable models of the data folder, in the order of the start-up extraction.
const char* const kModelOrder[] = {"ModelAncheta2.rtf", "ModCerere.rtf",  "ModCerereS.rtf", "Referat.rtf",
                                   "Stat.xlsx",         "Respingere.rtf", "Stabilire.rtf",  "StabilireU.xlsx",
                                   "Modificare.rtf",    "Incetare.rtf",   "Anexa17.xlsx",   "Anexa16.xlsx",
                                   "Anexa15.xlsx",      "Anexa14.xlsx",   "FisaCalcul.rtf"};

const char* const kArchiveIcon = ":/files/icons/archive.svg";

// An existing file counts as success and its content is not compared, so registering a second time
// succeeds without touching what is there.
bool writeIfMissing(const QString& path, const QByteArray& bytes) {
    if (QFileInfo::exists(path)) return true;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    return f.write(bytes) == bytes.size();
}

}  // namespace

bool extractResource(const QString& resource, const QString& destination) {
    QFile source(resource);
    // The resource is opened before the destination is deleted: an unknown resource name therefore
    // leaves the old file in place.
    if (!source.open(QIODevice::ReadOnly)) return false;
    if (QFileInfo::exists(destination)) QFile::remove(destination);
    // The result of the removal is judged by looking again, which also covers a destination that
    // was never there.
    if (QFileInfo::exists(destination)) return false;
    const QByteArray bytes = source.readAll();
    QFile out(destination);
    if (!out.open(QIODevice::WriteOnly)) return false;
    // A partly written file is removed. Left behind, it would pass for an existing model at the
    // next extractModels and never be completed.
    if (out.write(bytes) != bytes.size()) {
        out.close();
        out.remove();
        return false;
    }
    return true;
}

QStringList embeddedModels() {
    QStringList names;
    for (const char* name : kModelOrder)
        if (QFileInfo::exists(modelResource(QString::fromLatin1(name)))) names << QString::fromLatin1(name);
    return names;
}

// Failures are not reported separately: a file that could not be written is just absent from the
// returned list, and the loop goes on with the next model.
QStringList extractModels(const Workplace& w, bool withIcon) {
    QStringList written;
    const QString icon = w.programFolder + "/ico1.svg";
    if (withIcon && !QFileInfo::exists(icon) && extractResource(kArchiveIcon, icon)) written << icon;
    for (const QString& name : embeddedModels()) {
        const QString target = w.dataFile(name);
        // This test is what protects a model the office has edited, because extractResource
        // deletes its destination before writing. The icon above is guarded in the same way.
        if (QFileInfo::exists(target)) continue;
        if (extractResource(modelResource(name), target)) written << target;
    }
    return written;
}

QString defaultDataHome() { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); }

bool registerArchiveType(const QString& programFile, const QString& iconFile, const QString& dataHome) {
    if (dataHome.isEmpty()) return false;
    const QString mimeFile = dataHome + "/mime/packages/focuvia-vx3.xml";
    const QString desktopFile = dataHome + "/applications/focuvia.desktop";
    // Must be read before writeIfMissing runs, since afterwards the file exists in either case and
    // a new registration could not be told from an old one.
    const bool hadMime = QFileInfo::exists(mimeFile);
    const QByteArray mime =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"application/x-focuvia-vx3\">\n"
        "    <comment>Salvare Focuvia</comment>\n"
        "    <glob pattern=\"*.vx3\" case-sensitive=\"false\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n";
    // The program path is quoted as the desktop entry rules ask for.
    QString exec = programFile;
    // Backslashes are doubled first. Done later, the step would also double the ones put in front
    // of quotes, backticks and dollar signs: a$b has to end as a\$b, with one backslash.
    exec.replace("\\", "\\\\").replace("\"", "\\\"").replace("`", "\\`").replace("$", "\\$");
    // Both values go into one arg call, so a "%2" inside the program path is not taken for the
    // icon's place. "%f" has no digit and stays for the desktop to fill in.
    const QByteArray desktop = QString(
                                   "[Desktop Entry]\n"
                                   "Type=Application\n"
                                   "Name=Focuvia\n"
                                   "Comment=Legea 226/2021 - Energie electrica\n"
                                   "Exec=\"%1\" %f\n"
                                   "Icon=%2\n"
                                   "MimeType=application/x-focuvia-vx3;\n"
                                   "Terminal=false\n"
                                   "Categories=Office;\n")
                                   .arg(exec, iconFile)
                                   .toUtf8();
    // The desktop entry is attempted only once the MIME file is in place, as the entry refers to
    // the type defined there.
    const bool ok = writeIfMissing(mimeFile, mime) && writeIfMissing(desktopFile, desktop);
    // The rebuild is started only for a newly written type in the user's own data folder. With
    // another dataHome just the two files are written and no process runs.
    if (ok && !hadMime && dataHome == defaultDataHome()) {
        // The desktop reads the new type once its database has been rebuilt.
        QProcess update;
        update.setProgram("update-mime-database");
        update.setArguments({dataHome + "/mime"});
        update.setStandardOutputFile(QProcess::nullDevice());
        update.setStandardErrorFile(QProcess::nullDevice());
        // Detached, so nothing waits for it, and a missing or failing tool does not change the
        // result.
        update.startDetached();
    }
    return ok;
}

QString legislationTitle(Legislation which) {
    switch (which) {
        case Legislation::Law226:
            return "Legea 226 / 2021";
        case Legislation::Norms1073:
            return "H.G.1073/2021 - Norme";
        case Legislation::ApplicationForm:
            return "Anexa 26 - Cerere";
    }
    return {};
}

QString legislationResource(Legislation which) {
    switch (which) {
        case Legislation::Law226:
            return ":/files/legislation/L226.pdf";
        case Legislation::Norms1073:
            return ":/files/legislation/HG1073.pdf";
        case Legislation::ApplicationForm:
            return ":/files/legislation/Cerere.pdf";
    }
    return {};
}

QString showLegislation(Legislation which, const Workplace& w, Operator& op) {
    // A fresh name each time: a viewer still showing an earlier copy keeps its file.
    const QString target = UnusedTempFileName(w, "Lege", ".pdf");
    // Both failures, no free name and no written file, end in the same message. The name is tested
    // first so that extractResource is not given an empty destination.
    if (target.isEmpty() || !extractResource(legislationResource(which), target)) {
        op.message(legislationTitle(which), "\rNu pot scrie textul legii in " + w.tempFolder + " !", BtnOK, KindError);
        return {};
    }
    ShowDocument(op, target, legislationTitle(which), w.tempFolder);
    // The scratch path is returned even when ShowDocument made a kept copy, as its own result is
    // not used here.
    return target;
}

}  // namespace focuvia
