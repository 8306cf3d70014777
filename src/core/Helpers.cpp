// Small shared helpers.
#include "core/Helpers.h"

#include "core/PrivateFiles.h"
#include "core/TextMatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cmath>

namespace focuvia {

// The name is not reserved: until the caller creates the file, a second call with the same prefix
// and extension can return the same name.
QString TempFileName(const Workplace& w, const QString& prefix, const QString& extension) {
    const QString folder = w.tempFolder + "/TmpFocuvia";
    if (!MakePrivateFolder(folder)) return {};
    for (int n = 0; n <= 999; ++n) {
        const QString candidate = folder + "/" + prefix + QString::number(n) + extension;
        QFileInfo info(candidate);
        // exists() follows links and is false for a link whose target is gone. Without the
        // isSymLink test such a name would look free, and writing to it would create the link's
        // target.
        if (!info.exists() && !info.isSymLink()) return candidate;
        // A leftover file is deleted and its name reused. If it cannot be deleted, for example
        // because it is in use, the next number is tried.
        if (info.isFile() && QFile::remove(candidate)) return candidate;
    }
    return {};
}

QString UnusedTempFileName(const Workplace& w, const QString& prefix, const QString& extension) {
    const QString folder = w.tempFolder + "/TmpFocuvia";
    if (!MakePrivateFolder(folder)) return {};
    for (int n = 0; n <= 999; ++n) {
        const QString candidate = folder + "/" + prefix + QString::number(n) + extension;
        const QFileInfo info(candidate);
        // Nothing is deleted here, so numbers are used up as long as the files stay. Once all
        // thousand names exist the result is empty.
        if (!info.exists() && !info.isSymLink()) return candidate;
    }
    return {};
}

QString TempFolder(const Workplace& w, const QString& name) {
    for (int n = 0; n <= 99; ++n) {
        const QString candidate = w.tempFolder + "/" + name + QString::number(n);
        // A leftover folder is emptied by deleting it whole. One that resists is skipped, so old
        // content does not end up in the folder returned.
        if (QFileInfo::exists(candidate) && !DeleteFolder(candidate)) continue;
        if (MakePrivateFolder(candidate)) return candidate;
    }
    return {};
}

bool DeleteFolder(const QString& path) {
    if (path.trimmed().isEmpty()) return false;
    const QFileInfo info(path);
    // Tested before anything is removed, because the deletion below is recursive.
    if (info.isRoot() || QDir(path).isRoot()) return false;
    // A folder that is already gone counts as deleted, while a path that names a file is refused
    // by the next test.
    if (!info.exists()) return true;
    if (!info.isDir()) return false;
    return QDir(path).removeRecursively();
}

QString CleanText(const QString& text) {
    qsizetype b = 0, e = text.size();
    while (b < e && text[b].unicode() <= ' ') ++b;
    while (e > b && text[e - 1].unicode() <= ' ') --e;
    QString s = text.mid(b, e - b);
    // Done before the blanks are merged, so that a blank made from a quote merges with its
    // neighbour: a "b becomes a b with a single blank.
    s.replace('"', ' ');
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        if (c == ' ' && out.endsWith(' ')) continue;
        out += c;
    }
    return out;
}

int SelectByText(const QStringList& entries, const QString& text) {
    return IndexOfName(entries, text);
}

bool MoveFileByCopy(const QString& source, const QString& destination) {
    const QFileInfo src(source), dst(destination);
    if (!src.isFile()) return false;
    // Source and destination are the same file, perhaps through a link. Going on would end by
    // removing the source, which is the only copy.
    if (dst.exists() && src.canonicalFilePath() == dst.canonicalFilePath()) return true;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return false;
    QSaveFile out(destination);  // temporary file in the destination's folder
    if (!out.open(QIODevice::WriteOnly)) return false;
    char block[64 * 1024];
    for (;;) {
        const qint64 got = in.read(block, sizeof block);
        if (got < 0) {
            out.cancelWriting();
            return false;
        }
        if (got == 0) break;
        if (out.write(block, got) != got) {
            out.cancelWriting();
            return false;
        }
    }
    // A read of 0 bytes normally means the end. If the source still has data the copy is
    // incomplete, and it is dropped before it can replace the destination.
    if (!in.atEnd()) {
        out.cancelWriting();
        return false;
    }
    in.close();
    if (!out.commit()) return false;  // flushes, syncs and renames; the source is kept on failure
    QFile::remove(source);  // a source that cannot be removed leaves a spare copy, never a loss
    return true;
}

qint64 RoundHalfUp(double value) {
    // 2.5 gives 3 and 2.4 gives 2. For a negative half the result moves up: -2.5 becomes -2.0 and
    // gives -2.
    return qint64(std::trunc(value + 0.5));
}

namespace {
bool toInt(const QString& s, int* v) {
    bool ok = false;
    *v = s.trimmed().toInt(&ok);
    return ok;
}
}  // namespace

// Keys count months without a gap, so they can be compared and subtracted: "12.2023" gives 24287
// and "01.2024" gives 24288. Only the first dot splits the text, so "1.11.2023" fails to convert
// and gives 0.
int MonthKey(const QString& text) {
    const qsizetype dot = text.indexOf('.');
    if (dot < 0) return 0;
    int month = 0, year = 0;
    if (!toInt(text.left(dot), &month) || !toInt(text.mid(dot + 1), &year)) return 0;
    return month + 12 * year - 1;
}

QString MonthText(int key) {
    // Undoes MonthKey: 24286 % 12 is 10, so the month is 11, and 24286 / 12 is 2023, giving
    // "11.2023".
    return QString::number(key % 12 + 1).rightJustified(2, '0') + "." + QString::number(key / 12);
}

QString MonthName(int month) {
    static const char* const names[12] = {"ianuarie", "februarie", "martie",     "aprilie",
                                          "mai",      "iunie",     "iulie",      "august",
                                          "septembrie", "octombrie", "noiembrie", "decembrie"};
    if (month < 1 || month > 12) return {};
    return QString::fromLatin1(names[month - 1]);
}

bool IsValidPhone(const QString& text) {
    QString digits;
    for (QChar c : text)
        if (c >= '0' && c <= '9') digits += c;
    // "0722 123 456" passes, but "+40 722 123 456" leaves 11 digits and fails.
    if (digits.size() != 10) return false;
    return digits.startsWith("07") || digits.startsWith("03") || digits.startsWith("02") ||
           digits.startsWith("01");
}

namespace {
bool emailChars(const QString& s) {
    for (QChar c : s) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                        u == '-' || u == '.' || u == '_';
        if (!ok) return false;
    }
    return true;
}
}  // namespace

bool IsValidEmail(const QString& text) {
    const qsizetype at = text.indexOf('@');
    // Also covers a missing "@", where indexOf gives -1. A second "@" is refused later by
    // emailChars.
    if (at < 3) return false;
    const QString before = text.left(at), after = text.mid(at + 1);
    if (after.size() < 5) return false;
    if (!emailChars(before) || !emailChars(after)) return false;
    const qsizetype dot = after.indexOf('.');
    if (dot < 0) return false;
    const qsizetype tail = after.size() - dot - 1;
    return tail == 2 || tail == 3;
}

QString ReplaceAll(const QString& text, const QString& search, const QString& replacement) {
    if (search.isEmpty()) return text;
    QString s = text;
    if (replacement.contains(search)) return s.replace(search, replacement);
    qsizetype from = 0;
    for (qsizetype at; (at = s.indexOf(search, from)) >= 0;) {
        // Removing "ab" from "aabb" first cuts at 1 and leaves "ab". The search then resumes at 0
        // and finds the newly formed match, so the result is empty; a single pass would leave
        // "ab".
        s.replace(at, search.size(), replacement);
        // Nothing before "at" matched, so a new occurrence can only start where it
        // overlaps the inserted replacement or later.
        from = qMax<qsizetype>(0, at - search.size() + 1);
    }
    return s;
}

}  // namespace focuvia
