/*
 * Hands a finished document to the desktop through the Operator and, when that is refused, tells
 * the user where it can be found. ShowDocument drives the rest: isInside decides whether the file
 * is a scratch file, to be restricted first and copied on failure, and FreeFileName picks the
 * copy's name so that an earlier kept document is not overwritten. No state is held between calls.
 */
#include "core/DesktopDocument.h"

#include "core/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace focuvia {

QString KeptDocumentsFolder() {
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty()) docs = QDir::homePath();
    return QDir(docs).filePath("Focuvia");
}

QString FreeFileName(const QString& folder, const QString& fileName) {
    const QDir dir(folder);
    if (!QFileInfo::exists(dir.filePath(fileName))) return dir.filePath(fileName);
    const QFileInfo fi(fileName);
    // Only the last suffix is split off, so the number lands before it: "a.b.pdf" becomes "a.b
    // (2).pdf".
    const QString base = fi.completeBaseName();
    const QString ext = fi.suffix().isEmpty() ? QString() : "." + fi.suffix();
    for (int n = 2;; ++n) {
        const QString candidate = dir.filePath(QString("%1 (%2)%3").arg(base).arg(n).arg(ext));
        if (!QFileInfo::exists(candidate)) return candidate;
    }
}

namespace {

bool isInside(const QString& path, const QString& folder) {
    if (folder.isEmpty()) return false;
    // The closing slash keeps "/tmp/ab/x" from counting as inside "/tmp/a". Both paths are made
    // absolute and cleaned first, so ".." parts cannot mislead the prefix test.
    const QString f = QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) + "/";
    const QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return p.startsWith(f);
}

}  // namespace

ShownDocument ShowDocument(Operator& op, const QString& path, const QString& title, const QString& scratchFolder,
                           const QString& keptFolder) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) return {};
    // A document of the Temp folder is its owner's alone until it goes at exit.
    if (isInside(path, scratchFolder)) RestrictToOwner(path);
    if (op.openOnDesktop(path)) return {path, true};
    QString where = path;
    // If the folder or the copy cannot be made, where stays at the scratch file and the message
    // names that path.
    if (isInside(path, scratchFolder) && QDir().mkpath(keptFolder)) {
        const QString copy = FreeFileName(keptFolder, QFileInfo(path).fileName());
        if (QFile::copy(path, copy)) where = copy;
    }
    where = QDir::toNativeSeparators(where);
    const int answer = op.message(title,
                                  "Documentul a fost salvat in " + where +
                                      ", dar nu a putut fi deschis. Deschideti-l cu un program de birou "
                                      "(LibreOffice, Word).",
                                  BtnOK | BtnFolder, KindWarning);
    if (answer == ResultFolder) op.openOnDesktop(QFileInfo(where).absolutePath());
    return {QDir::fromNativeSeparators(where), false};
}

}  // namespace focuvia
