/*
 * Builds the request file of a backup exchange and takes a reply file apart again. Both directions
 * share one layout, a text head that announces names and sizes, closed by "/END", with the raw
 * bytes of the files behind it, so the announced sizes are the only thing that separates one file
 * from the next. Writing therefore fixes each size once and copies exactly that many bytes.
 * Reading first parses the whole head, then compares the sizes with the bytes that remain, and
 * only after that creates output files.
 */
#include "safety/remote/CommandFile.h"

#include "safety/remote/RemoteExchange.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace focuvia::remote {

namespace {
constexpr qint64 kBlock = 64 * 1024;

// Copies exactly size bytes from the start of the source. A source that has become shorter gives
// false, and bytes added to it meanwhile are left out, so the output agrees with the size
// announced in the head.
bool copyInto(QIODevice& out, const QString& source, qint64 size) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return false;
    qint64 left = size;
    while (left > 0) {
        const QByteArray chunk = in.read(qMin(left, kBlock));
        if (chunk.isEmpty() || out.write(chunk) != chunk.size()) return false;
        left -= chunk.size();
    }
    return true;
}
}  // namespace

bool WriteCommandFile(const QString& path, const QStringList& commands, const QStringList& attachments) {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QByteArray head;
    // Each command is one line whatever its fields hold.
    for (const QString& c : commands) head += CleanFieldText(c).toUtf8() + "\r\n";
    struct Part {
        QString path;
        qint64 size;
    };
    std::vector<Part> parts;
    for (const QString& a : attachments) {
        const QFileInfo fi(a);
        // A path that is not an existing file gets neither an "#ATTACH" line nor bytes, and the
        // request is still written.
        if (!fi.isFile()) continue;
        // This one reading of the size serves both the head and the later copy; asking again could
        // give a different number and shift every file behind it.
        parts.push_back({fi.absoluteFilePath(), fi.size()});
        head += "#ATTACH " + fi.fileName().toUtf8() + " : " + QByteArray::number(fi.size()) + "\r\n";
    }
    head += "/END\r\n";
    bool ok = out.write(head) == head.size();
    for (const Part& p : parts) ok = ok && copyInto(out, p.path, p.size);
    // Flushing before the close brings errors of buffered writes into the result.
    ok = ok && out.flush();
    out.close();
    if (!ok) QFile::remove(path);
    return ok;
}

bool IsPlainFileName(const QString& name) {
    // Any ".." is refused, even inside a name such as "a..b.zip", which also covers the name ".."
    // itself.
    if (name.isEmpty() || name.size() > 200 || name == "." || name.contains("..")) return false;
    for (const QChar c : name)
        if (c == '/' || c == '\\' || c == ':' || c.unicode() < 32 || c == QChar(0x7F)) return false;
    return true;
}

std::optional<Reply> ReadReplyFile(const QString& path, const QString& tempFolder, const QStringList& expectedNames,
                                   const std::function<void(const QString&)>& onMessage, QString* error) {
    auto fail = [&](const QString& why) -> std::optional<Reply> {
        if (error) *error = why;
        return std::nullopt;
    };
    QFile in(path);
    // An unreadable file is reported as a transmission error, while a malformed one gets the text
    // about an incorrect reply.
    if (!in.open(QIODevice::ReadOnly)) return fail(QStringLiteral("Eroare la transmisie."));
    Reply reply;
    bool ended = false;
    while (!in.atEnd()) {
        QByteArray raw = in.readLine(64 * 1024);
        if (raw.endsWith('\n')) raw.chop(1);
        if (raw.endsWith('\r')) raw.chop(1);
        const QString line = QString::fromUtf8(raw);
        if (line.trimmed().toUpper() == QLatin1String("/END")) {
            ended = true;
            break;
        }
        const QString t = line.trimmed();
        const int blank = t.indexOf(' ');
        const QString word = (blank < 0 ? t : t.left(blank)).trimmed().toUpper();
        const QString arg = blank < 0 ? QString() : t.mid(blank + 1).trimmed();
        // A line whose first word matches none of the branches is skipped without an error.
        if (word == QLatin1String("/PASS")) {
            if (arg.compare(QLatin1String("NO"), Qt::CaseInsensitive) == 0) {
                // Returns at once, so this answer needs no "/END" and nothing after it is checked.
                reply.passwordWrong = true;
                return reply;
            }
        } else if (word == QLatin1String("/CODCONF")) {
            // The optional stays empty when the line is absent, which callers can tell apart from
            // false. The comparison here is exact, so a small "no" gives false.
            reply.codeRequired = (arg == QLatin1String("NO"));
        } else if (word == QLatin1String("/DATAIN")) {
            reply.createdOn = arg;
        } else if (word == QLatin1String("/MSG_DLG")) {
            reply.messages << arg;
            // The text is passed on before the rest of the reply has been checked, so it may
            // belong to a reply that is refused later.
            if (onMessage) onMessage(arg);
        } else if (word == QLatin1String("/FAIL")) {
            reply.failed = true;
        } else if (word == QLatin1String("/ENVELOPE")) {
            reply.takesEnvelopes = arg.compare(QLatin1String("DA"), Qt::CaseInsensitive) == 0;
        } else if (word == QLatin1String("#ATTACH")) {
            // For "#ATTACH a.zip : 120" the argument is "a.zip : 120", split into the name "a.zip"
            // and the size 120. A file name cannot contain a colon itself, so the first one is the
            // separator.
            const int colon = arg.indexOf(':');
            if (colon < 0) return fail(QStringLiteral("Raspuns incorect de la server."));
            const QString name = arg.left(colon).trimmed();
            const QString sizeText = arg.mid(colon + 1).trimmed();
            // Fifteen digits stay below 10^15, so toLongLong cannot overflow.
            bool ok = !sizeText.isEmpty() && sizeText.size() <= 15;
            // isDigit also accepts digits of other scripts; the limit of 128 leaves only '0' to
            // '9'.
            for (const QChar c : sizeText) ok = ok && c.isDigit() && c.unicode() < 128;
            if (!ok) return fail(QStringLiteral("Raspuns incorect de la server."));
            if (!IsPlainFileName(name) || !expectedNames.contains(name, Qt::CaseInsensitive))
                return fail(QStringLiteral("Raspuns incorect de la server."));
            // Two entries with the same name would lead to the same output path.
            for (const Attachment& seen : reply.attachments)
                if (seen.name.compare(name, Qt::CaseInsensitive) == 0)
                    return fail(QStringLiteral("Raspuns incorect de la server."));
            reply.attachments.push_back({name, sizeText.toLongLong()});
        }
    }
    if (!ended) return fail(QStringLiteral("Raspuns incorect de la server."));
    qint64 total = 0;
    for (const Attachment& a : reply.attachments) total += a.size;
    // The read position is just behind the "/END" line. Attachments of 100 and 50 bytes need
    // exactly 150 bytes here; one more or one fewer refuses the reply.
    const qint64 after = in.size() - in.pos();
    if (total != after) return fail(QStringLiteral("Raspuns incorect de la server."));
    if (reply.attachments.empty()) return reply;
    // Every attachment is written to a scratch file first; only when all are complete do
    // they take their names.
    std::vector<std::unique_ptr<QSaveFile>> outs;
    for (const Attachment& a : reply.attachments) {
        auto out = std::make_unique<QSaveFile>(QDir(tempFolder).filePath(a.name));
        if (!out->open(QIODevice::WriteOnly))
            return fail(QStringLiteral("Nu pot scrie fisierul primit: ") + a.name);
        // The input is read straight on from file to file, so the order of reply.attachments must
        // remain that of the "#ATTACH" lines.
        qint64 left = a.size;
        while (left > 0) {
            const QByteArray chunk = in.read(qMin(left, kBlock));
            if (chunk.isEmpty() || out->write(chunk) != chunk.size())
                return fail(QStringLiteral("Nu pot scrie fisierul primit: ") + a.name);
            left -= chunk.size();
        }
        // An uncommitted QSaveFile drops its scratch file when destroyed, so the early returns in
        // this loop leave the target names untouched.
        outs.push_back(std::move(out));
    }
    for (size_t i = 0; i < outs.size(); ++i) {
        if (!outs[i]->commit()) return fail(QStringLiteral("Nu pot scrie fisierul primit: ") + reply.attachments[i].name);
        reply.written << QDir(tempFolder).filePath(reply.attachments[i].name);
    }
    return reply;
}

}  // namespace focuvia::remote
