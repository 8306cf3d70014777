// Temporary folders for tests: a fresh program folder with Data and Temp beside (and the
// Workplace's home folder "home", made when first used), removed when the test ends.
#pragma once

#include "core/Workplace.h"

#include <QTemporaryDir>
#include <QString>

namespace focuvia::test {

class TestFolders {
public:
    TestFolders();
    QString root() const { return dir_.path(); }
    // A Workplace on root()/Data, program folder root(), Temp root()/Temp (created).
    const Workplace& workplace() const { return workplace_; }
    Workplace& workplace() { return workplace_; }
    QString path(const QString& relative) const { return dir_.path() + "/" + relative; }

private:
    QTemporaryDir dir_;
    Workplace workplace_;
};

// Writes bytes to a file, creating folders; returns false on failure.
bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// Waits until the file system's clock has moved past path's time stamps (modified and
// changed), as a file written beside it shows, so that a write from now on gives path
// stamps of its own whatever their resolution on that file system. True when it did
// within timeoutMs.
bool waitPastFileTime(const QString& path, int timeoutMs = 30000);

// The automatic-save folder the program picks on first use: Salvari_Date in the home
// folder on Linux; on Windows the first of D:\Salvari_Date ... G:\Salvari_Date on a drive
// there is ("-" when there is none).
QString firstUseSaveFolder(const QString& homeFolder);

}  // namespace focuvia::test
