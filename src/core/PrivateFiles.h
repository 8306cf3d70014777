// The Temp folder's files are its owner's alone, and each running copy of the program
// has a Temp folder of its own that nobody else clears while it runs.
//
// A copy claims its Temp folder by holding a byte-range lock on "<name>.lock" beside it
// in the program folder for as long as it runs: "Temp" when no other copy holds it,
// "Temp-<process id>" otherwise. At start, the Temp folders of copies that are gone (their
// lock free, or no lock file at all, as older versions left them) are removed; the folder
// of a copy still running is never touched.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace focuvia {

// A file to 0600, a folder to 0700 (POSIX). On Windows the folder's ACLs decide: nothing
// is changed there.
void RestrictToOwner(const QString& path);
// Makes the folder (and its parents) when missing and restricts the folder itself.
bool MakePrivateFolder(const QString& path);

namespace platform {
class File;
}

class TempClaim {
public:
    TempClaim();
    ~TempClaim();
    TempClaim(const TempClaim&) = delete;
    TempClaim& operator=(const TempClaim&) = delete;

    // Claims <programFolder>/<name>, or <name>-<process id> when a running copy holds
    // <name>. Returns the folder claimed (made, 0700), empty when none could be claimed.
    QString claim(const QString& programFolder, const QString& name = QStringLiteral("Temp"));
    QString folder() const { return folder_; }
    QString programFolder() const { return programFolder_; }
    // Removes the Temp folders "<name>" and "<name>-*" of the program folder whose copies
    // are gone, with their lock files; the own folder's leftovers (a copy that crashed
    // before) are emptied. Returns the folders removed or emptied.
    QStringList removeLeftovers() const;
    // The own folder removed and the lock given back (also done by the destructor).
    void release();

private:
    QString programFolder_, name_, folder_, lockPath_;
    std::unique_ptr<platform::File> lock_;
};

}  // namespace focuvia
