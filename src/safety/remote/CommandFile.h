// The command file of the remote backup, in both directions: text lines ending with
// CR LF (UTF-8), one "#ATTACH <name> : <size>" line per attached file, the line "/END",
// then the attached files' bytes one after another with nothing between or after them.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace focuvia::remote {

// Writes the request file: the command lines, the "#ATTACH" lines of the attachments that
// exist (named without their folder), "/END", then their bytes. false when it cannot be
// written completely (the partial file is removed).
bool WriteCommandFile(const QString& path, const QStringList& commands, const QStringList& attachments);

struct Attachment {
    QString name;
    qint64 size = 0;
};

// What a reply says.
struct Reply {
    bool passwordWrong = false;         // "/PASS NO": the rest was not read
    std::optional<bool> codeRequired;   // "/CODCONF": NO -> true, anything else -> false
    QString createdOn;                  // "/DATAIN"
    QStringList messages;               // "/MSG_DLG" texts in order
    bool failed = false;                // "/FAIL": the server refused the operation
    bool takesEnvelopes = false;        // "/ENVELOPE DA": the server checks encrypted backups' framing
    std::vector<Attachment> attachments;
    QStringList written;                // full paths of the attachments written
};

// Whether a name an exchange may write into the Temp folder: no folder part, not "." or
// "..", no ".." inside, no drive or control characters.
bool IsPlainFileName(const QString& name);

// Reads a reply file. Lines are read up to "/END"; each "/MSG_DLG" text goes to
// onMessage as soon as it is read. The attachments are the last bytes of the file: their
// sizes must be whole non-negative numbers that add up exactly to the bytes after "/END",
// and every name must be a plain file name among expectedNames (compared without regard
// to case). Only then is each written into tempFolder (replacing a file of that name).
// On any refusal nothing is written and the result is nullopt with *error set.
std::optional<Reply> ReadReplyFile(const QString& path, const QString& tempFolder, const QStringList& expectedNames,
                                   const std::function<void(const QString&)>& onMessage, QString* error);

}  // namespace focuvia::remote
