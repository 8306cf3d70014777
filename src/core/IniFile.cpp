// In-memory INI document of the settings files.
#include "core/IniFile.h"

#include "core/Cp1250.h"

namespace focuvia::ini {
namespace {

// Splits the bytes of an INI file into parsed lines, looks up and changes values in that list, and
// joins it into bytes again. parse keeps the raw bytes beside the decoded fields: lookups compare
// the fields, toBytes writes only the raw bytes. A changed line is therefore encoded and parsed
// anew, so that both agree. Sections are index ranges, found again on each call.
bool isBlank(QChar c) { return c.unicode() <= ' '; }

QString trimmed(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return s.mid(b, e - b);
}

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

IniDocument::Line IniDocument::parse(const QByteArray& raw) {
    Line line;
    line.raw = raw;
    const QString text = trimmed(cp1250::decode(raw));
    if (text.startsWith('[')) {
        // Text after the first ']' is ignored: "[ Mail ] x" gives the section "Mail". Without a
        // ']' the line can still become a key line.
        const qsizetype close = text.indexOf(']');
        if (close > 0) {
            line.isSection = true;
            line.section = trimmed(text.mid(1, close - 1));
            return line;
        }
    }
    if (text.startsWith(';')) return line;
    const qsizetype eq = text.indexOf('=');
    // Only the first '=' splits: "a=b=c" gives key "a" and value "b=c". A line beginning with '='
    // gets no key.
    if (eq > 0) {
        line.key = trimmed(text.left(eq));
        line.rawValue = text.mid(eq + 1);
    }
    return line;
}

IniDocument IniDocument::fromBytes(const QByteArray& bytes) {
    IniDocument doc;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype nl = bytes.indexOf('\n', start);
        const bool last = nl < 0;
        // A last line without a line feed ends at the end of the input.
        if (last) nl = bytes.size();
        QByteArray raw = bytes.mid(start, nl - start);
        if (raw.endsWith('\r')) raw.chop(1);
        if (start == 0 && raw.startsWith("\xEF\xBB\xBF")) {
            // A file saved by an editor with a UTF-8 mark: the mark stays, the line counts.
            Line line = parse(raw.mid(3));
            line.raw = raw;
            doc.lines_.push_back(line);
        } else {
            doc.lines_.push_back(parse(raw));
        }
        start = nl + 1;
    }
    return doc;
}

QByteArray IniDocument::toBytes() const {
    QByteArray out;
    for (const Line& l : lines_) {
        out += l.raw;
        out += "\r\n";
    }
    return out;
}

QString IniDocument::valueOf(const QString& rawValue) {
    QString v = trimmed(rawValue);
    // The size test keeps a lone quote, which is both first and last character. Blanks inside the
    // pair survive, as trimming came before.
    if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"')) v = v.mid(1, v.size() - 2);
    if (v.size() > kMaxValueLength) v.truncate(kMaxValueLength);
    return v;
}

QString IniDocument::storedForm(const QString& value) {
    QString v = value;
    for (QChar& c : v)
        if (c == '\r' || c == '\n') c = ' ';
    // Tested after the replacement: "a" with a line feed is now "a " and needs quotes. A value "x"
    // that includes its quotes becomes ""x"", and valueOf drops only the outer pair.
    const bool needsQuotes = !v.isEmpty() &&
        (isBlank(v.front()) || isBlank(v.back()) ||
         (v.size() >= 2 && v.startsWith('"') && v.endsWith('"')));
    return needsQuotes ? '"' + v + '"' : v;
}

int IniDocument::findSection(const QString& section) const {
    for (size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].isSection && sameName(lines_[i].section, section)) return int(i);
    return -1;
}

int IniDocument::sectionEnd(int header) const {
    // Comments and blank lines above the next header belong to this section, so eraseSection
    // removes them too.
    size_t i = size_t(header) + 1;
    while (i < lines_.size() && !lines_[i].isSection) ++i;
    return int(i);
}

bool IniDocument::get(const QString& section, const QString& key, QString* value) const {
    const int h = findSection(section);
    if (h < 0) return false;
    const int end = sectionEnd(h);
    for (int i = h + 1; i < end; ++i) {
        const Line& l = lines_[size_t(i)];
        if (!l.key.isEmpty() && sameName(l.key, key)) {
            *value = valueOf(l.rawValue);
            return true;
        }
    }
    return false;
}

void IniDocument::set(const QString& section, const QString& key, const QString& value) {
    const QString stored = storedForm(value);
    int h = findSection(section);
    if (h < 0) {
        lines_.push_back(parse(cp1250::encode('[' + section + ']')));
        lines_.push_back(parse(cp1250::encode(key + '=' + stored)));
        return;
    }
    const int end = sectionEnd(h);
    for (int i = h + 1; i < end; ++i) {
        Line& l = lines_[size_t(i)];
        if (!l.key.isEmpty() && sameName(l.key, key)) {
            // The key keeps the spelling it has in the file.
            l = parse(cp1250::encode(l.key + '=' + stored));
            return;
        }
    }
    // New key: after the section's last non-blank line, before the blank lines that
    // separate it from the next section.
    int at = end;
    while (at > h + 1 && trimmed(cp1250::decode(lines_[size_t(at - 1)].raw)).isEmpty()) --at;
    // With the header at 0, a key at 1, a blank line at 2 and the next header at 3, at goes from 3
    // to 2. It never passes h + 1, so the key stays below its header.
    lines_.insert(lines_.begin() + at, parse(cp1250::encode(key + '=' + stored)));
}

bool IniDocument::eraseSection(const QString& section) {
    bool any = false;
    // Searched again after each erase: indices have shifted, and a second section of that name
    // would otherwise become the one get finds.
    for (int h = findSection(section); h >= 0; h = findSection(section)) {
        lines_.erase(lines_.begin() + h, lines_.begin() + sectionEnd(h));
        any = true;
    }
    return any;
}

}  // namespace focuvia::ini
