// The RTF filler: header/body split at "\pard", line-based filling of bracketed
// placeholders, page breaks and the document's closing brace.
#include "documents/rtf/RTFReplace.h"

#include "core/DesktopDocument.h"

#include "core/Cp1250.h"
#include "core/Operator.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <cstring>

namespace focuvia {

namespace {

const QByteArray kPard = QByteArrayLiteral("\\pard");
const QByteArray kCrLf = QByteArrayLiteral("\r\n");
const QByteArray kTenDots = QByteArrayLiteral("..........");

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

QByteArray toUpperAscii(const QByteArray& s) {
    QByteArray r = s;
    for (char& c : r) c = upperAscii(c);
    return r;
}

// Trim of surrounding blanks: every byte up to the blank counts, as in the models' tools.
QByteArray trimBlanks(const QByteArray& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.mid(b, e - b);
}

qsizetype braceDelta(const QByteArray& s) { return s.count('{') - s.count('}'); }

// Lines of an 8-bit text: CR LF, LF or CR end a line; a final line end adds no empty line.
std::vector<QByteArray> splitLines(const QByteArray& bytes) {
    std::vector<QByteArray> lines;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n') continue;
        lines.push_back(bytes.mid(start, i - start));
        if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < n) lines.push_back(bytes.mid(start));
    return lines;
}

// The capital of a letter of the code page (a-z, the Romanian and other accented letters,
// the comma-below letters, which travel as escapes), when the capital is one too; every
// other character stays as it is (a "ß" or a "µ" has no capital of its own there).
char32_t upperLetter(char32_t ch) {
    if (ch < 0x80) return char32_t(upperAscii(char(ch)));
    const bool commaBelow = ch >= 0x0218 && ch <= 0x021B;
    if (!commaBelow && cp1250::toByte(ch) == 0) return ch;
    const char32_t up = QChar::toUpper(ch);
    if (up == ch) return ch;
    const bool upCommaBelow = up >= 0x0218 && up <= 0x021B;
    return upCommaBelow || cp1250::toByte(up) != 0 ? up : ch;
}

void appendUnicodeEscape(QByteArray& out, char16_t unit) {
    out += "\\u";
    out += QByteArray::number(int(static_cast<qint16>(unit)));
    out += '?';
}

}  // namespace

namespace rtf {

QByteArray escapeValue(const QString& value, bool upper) {
    const auto* units = reinterpret_cast<const char16_t*>(value.utf16());
    const qsizetype n = value.size();
    // The printable ASCII other than braces and the backslash goes as it is (a-z risen
    // where asked): most values are all of it.
    QByteArray out(n, Qt::Uninitialized);
    char* plain = out.data();
    qsizetype i = 0;
    for (; i < n; ++i) {
        const char16_t u = units[i];
        if (u < 0x20 || u >= 0x7f || u == '{' || u == '}' || u == '\\') break;
        plain[i] = upper ? upperAscii(char(u)) : char(u);
    }
    if (i == n) return out;
    out.truncate(i);
    out.reserve(n + 8);
    // the rest character by character, as toUcs4 gives them (a lone surrogate as the
    // replacement character), read in place
    for (; i < n; ++i) {
        char32_t ch = units[i];
        if (QChar::isSurrogate(ch)) {
            if (QChar::isHighSurrogate(ch) && i + 1 < n && QChar::isLowSurrogate(units[i + 1])) {
                ch = QChar::surrogateToUcs4(char16_t(ch), units[i + 1]);
                ++i;
            } else {
                ch = QChar::ReplacementCharacter;
            }
        }
        if (upper) ch = upperLetter(ch);
        if (ch < 0x80) {
            char c = char(ch);
            if (c == '{') c = '(';
            else if (c == '}') c = ')';
            else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
            if (c == '\\') {
                out += "\\\\";
                continue;
            }
            out += c;
            continue;
        }
        // The comma-below letters have no byte in the code page (its cedilla forms are
        // other letters): they travel as Unicode escapes like every other such character.
        const bool commaBelow = ch >= 0x0218 && ch <= 0x021B;
        const unsigned char b = commaBelow ? 0 : cp1250::toByte(ch);
        if (b >= 0x80) {
            static const char hex[] = "0123456789abcdef";
            out += "\\'";
            out += hex[b >> 4];
            out += hex[b & 15];
        } else if (ch > 0xFFFF) {
            const char32_t v = ch - 0x10000;
            appendUnicodeEscape(out, char16_t(0xD800 + (v >> 10)));
            appendUnicodeEscape(out, char16_t(0xDC00 + (v & 0x3FF)));
        } else {
            appendUnicodeEscape(out, char16_t(ch));
        }
    }
    return out;
}

qsizetype findNoCase(const QByteArray& text, const QByteArray& needle, qsizetype from) {
    const qsizetype n = text.size(), m = needle.size();
    if (m == 0 || from < 0) return -1;
    const char* t = text.constData();
    const char* p = needle.constData();
    const char first = upperAscii(p[0]);
    for (qsizetype i = from; i + m <= n; ++i) {
        if (upperAscii(t[i]) != first) continue;
        qsizetype k = 1;
        while (k < m && upperAscii(t[i + k]) == upperAscii(p[k])) ++k;
        if (k == m) return i;
    }
    return -1;
}

bool isHeldOpen(const QString& path) {
    const QFileInfo fi(path);
    return QFileInfo::exists(fi.absolutePath() + "/.~lock." + fi.fileName() + "#");
}

bool removeUnlessOpen(const QString& path) {
    if (!QFileInfo::exists(path)) return true;
    if (isHeldOpen(path)) return false;
    QFile::remove(path);
    return !QFileInfo::exists(path);
}

}  // namespace rtf

bool TRTFReplace::PickDest(const QString& base) {
    for (int n = 0; n < 100; ++n) {
        const QString candidate = base + QString::number(n) + ".rtf";
        if (rtf::removeUnlessOpen(candidate)) {
            RTFDest = candidate;
            return true;
        }
    }
    return false;
}

TRTFReplace::Model TRTFReplace::readModel() const {
    QFile f(RTFSursa);
    if (!f.open(QIODevice::ReadOnly)) throw RtfError("\rNu pot citi modelul " + RTFSursa + "!");
    Model m;
    m.lines = splitLines(f.readAll());
    for (size_t i = 0; i < m.lines.size(); ++i)
        if (m.lines[i].contains(kPard)) {
            m.bodyStart = qsizetype(i);
            break;
        }
    if (m.bodyStart < 0) throw RtfError("\rModelul " + RTFSursa + " nu are continut!");
    return m;
}

TRTFReplace::TRTFReplace() = default;

TRTFReplace::~TRTFReplace() {
    if (!stream_) return;
    // A run that ended early (a failed write, an error of the caller) keeps what it filled.
    if (!pending_.isEmpty()) stream_->write(pending_);
    stream_->close();
}

bool TRTFReplace::BeginDoc() { return begin(false); }

bool TRTFReplace::BeginStream() { return begin(true); }

bool TRTFReplace::BodyHolds(const QByteArray& placeholder) const {
    for (const QByteArray& line : body_.lines)
        if (rtf::findNoCase(line, placeholder) >= 0) return true;
    return rtf::findNoCase(body_.last, placeholder) >= 0;
}

bool TRTFReplace::begin(bool stream) {
    if (stream_) {
        if (!pending_.isEmpty()) stream_->write(pending_);
        stream_->close();
        stream_.reset();
    }
    pending_.clear();
    if (RTFSursa.isEmpty() || !QFileInfo(RTFSursa).isFile()) return false;
    if (RTFDest.isEmpty() || rtf::isHeldOpen(RTFDest)) return false;
    auto out = std::make_unique<QFile>(RTFDest);
    if (!out->open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QFile model(RTFSursa);
    if (!model.open(QIODevice::ReadOnly)) {
        out->close();
        return false;
    }
    Model m;
    m.lines = splitLines(model.readAll());
    model.close();
    QByteArray header;
    for (size_t i = 0; i < m.lines.size(); ++i) {
        const QByteArray& line = m.lines[i];
        const qsizetype at = line.indexOf(kPard);
        if (at < 0) {
            header += line + kCrLf;
            continue;
        }
        const QByteArray before = trimBlanks(line.left(at));
        if (!before.isEmpty()) header += before + kCrLf;
        m.bodyStart = qsizetype(i);
        break;
    }
    // An empty model, or one with no paragraph at all, is no document: no output is left.
    if (m.bodyStart < 0) {
        out->close();
        QFile::remove(RTFDest);
        return false;
    }
    const bool ok = out->write(header) == header.size() && out->flush();
    clearPairs();
    if (!ok || !stream) {
        out->close();
        if (!ok) QFile::remove(RTFDest);
        return ok;
    }
    body_ = bodyOf(m);
    last_ = {};
    planned_ = false;
    planUsable_ = false;
    planNames_.clear();
    plans_.clear();
    stream_ = std::move(out);
    return true;
}

void TRTFReplace::AddPair(const QString& placeholder, const QString& value) {
    // a run's records name the placeholders of the first one again: their bytes are shared
    const size_t k = names_.size();
    if (k < planNames_.size() && QLatin1String(planNames_[k]) == placeholder) names_.push_back(planNames_[k]);
    else names_.push_back(placeholder.toLatin1());
    // A run's record mostly repeats values of the one before (the institution, the marks of
    // the supplements): an equal value added the same way at the same place takes the
    // escaped forms already made.
    if (stream_ && k < last_.raw.size() && last_.plain[k] && last_.raw[k] == value) {
        values_.push_back(last_.values[k]);
        upperValues_.push_back(last_.upper[k]);
        upperMade_.push_back(last_.upperMade[k]);
    } else {
        values_.push_back(rtf::escapeValue(value, false));
        upperValues_.emplace_back();
        upperMade_.push_back(false);
    }
    rawValues_.push_back(value);
    plain_.push_back(true);
}

void TRTFReplace::AddLines(const QString& placeholder, const QStringList& lines) {
    QByteArray plain, upper;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            plain += "\\line ";
            upper += "\\line ";
        }
        plain += rtf::escapeValue(lines[i], false);
        upper += rtf::escapeValue(lines[i], true);
    }
    names_.push_back(placeholder.toLatin1());
    values_.push_back(plain);
    rawValues_.push_back(lines.join('\n'));
    upperValues_.push_back(upper);
    upperMade_.push_back(true);
    plain_.push_back(false);
}

// Made when a line first wants it: most placeholders of a model are typed in one form only.
const QByteArray& TRTFReplace::upperValue(size_t i) {
    if (!upperMade_[i]) {
        upperValues_[i] = rtf::escapeValue(rawValues_[i], true);
        upperMade_[i] = true;
    }
    return upperValues_[i];
}

qsizetype TRTFReplace::runLength(qsizetype i) const {
    qsizetype r = 1;
    while (size_t(i + r) < names_.size() && names_[size_t(i + r)] == names_[size_t(i)]) ++r;
    return r;
}

QByteArray TRTFReplace::fillLine(const QByteArray& line) {
    QByteArray text = line;
    bool matched = false;
    const qsizetype count = qsizetype(names_.size());
    for (qsizetype i = 0; i < count; ++i) {
        qsizetype pos = rtf::findNoCase(text, names_[size_t(i)]);
        while (pos >= 0) {
            matched = true;
            if (cursor_ >= 0 && names_[size_t(cursor_)] == names_[size_t(i)]) i = cursor_;
            const QByteArray& name = names_[size_t(i)];
            const QByteArray occurrence = text.mid(pos, name.size());
            const bool upper = occurrence.size() > 4 && occurrence == toUpperAscii(occurrence);
            QByteArray v = upper ? upperValue(size_t(i)) : values_[size_t(i)];
            if (v.isEmpty()) v = kTenDots;
            text.replace(pos, name.size(), v);
            const qsizetype r = runLength(i);
            if (r > 1) {
                cursor_ = i + 1;
                i = i + r - 1;
            } else if (cursor_ >= 0 && names_[size_t(cursor_)] == names_[size_t(i)]) {
                cursor_ = -1;
            }
            pos = rtf::findNoCase(text, names_[size_t(i)], pos + v.size());
        }
    }
    if (!matched) cursor_ = -1;
    return text;
}

void TRTFReplace::writeBodyLine(const QByteArray& line, QByteArray& out) {
    if (line.isEmpty()) return;
    out += fillLine(line);
    out += kCrLf;
    // A placeholder added k times in a row repeats its line until the k-th value is used.
    // The cursor moves forward on every copy; the bound only guards against a line that
    // would not move it.
    size_t guard = names_.size();
    while (cursor_ >= 0 && guard-- > 0) {
        out += fillLine(line);
        out += kCrLf;
    }
    cursor_ = -1;
}

void TRTFReplace::appendToOutput(const QByteArray& bytes) {
    if (stream_) {
        pending_ += bytes;
        return;
    }
    QFile out(RTFDest);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append))
        throw RtfError("\rNu pot scrie documentul " + RTFDest + "!");
    if (out.write(bytes) != bytes.size() || !out.flush())
        throw RtfError("\rNu pot scrie documentul " + RTFDest + "!");
}

void TRTFReplace::clearPairs() {
    if (stream_ && !names_.empty()) {
        // the record just written becomes the one before (the vectors swap, keeping their room)
        std::swap(last_.raw, rawValues_);
        std::swap(last_.values, values_);
        std::swap(last_.upper, upperValues_);
        std::swap(last_.upperMade, upperMade_);
        std::swap(last_.plain, plain_);
    }
    names_.clear();
    values_.clear();
    upperValues_.clear();
    rawValues_.clear();
    upperMade_.clear();
    plain_.clear();
    cursor_ = -1;
}

TRTFReplace::Body TRTFReplace::bodyOf(const Model& m) {
    Body b;
    const QByteArray& first = m.lines[size_t(m.bodyStart)];
    QByteArray hand = first.mid(first.indexOf(kPard));
    qsizetype depth = 1 + braceDelta(hand);
    size_t next = size_t(m.bodyStart) + 1;
    while (next < m.lines.size() && depth != 0) {
        b.lines.push_back(hand);
        hand = m.lines[next++];
        depth += braceDelta(hand);
    }
    b.last = trimBlanks(hand);
    b.last.chop(1);
    return b;
}

void TRTFReplace::WriteBody() {
    if (stream_) {
        writeStreamBody();
        return;
    }
    const Body b = bodyOf(readModel());
    QByteArray out;
    for (const QByteArray& line : b.lines) writeBodyLine(line, out);
    if (!b.last.isEmpty()) {
        out += fillLine(b.last);
        out += kCrLf;
    }
    clearPairs();
    appendToOutput(out);
}

// The plans hold when fillLine's search, placeholder after placeholder in the order of the
// pairs, can only find what the line held before any value went in. With every placeholder
// "[" + letters without brackets + "]" and none added twice (letters a-z in either case
// counting as equal), two places of placeholders never overlap and no pair repeats its line;
// with no value holding a bracket (checked per record), a value can join a placeholder only
// behind a stray "[" of the line, and such a line is left to fillLine.
void TRTFReplace::planLines() {
    planned_ = true;
    planNames_ = names_;
    plans_.clear();
    planUsable_ = true;
    QHash<QByteArray, int> index;
    for (size_t i = 0; i < names_.size(); ++i) {
        const QByteArray& name = names_[i];
        const qsizetype n = name.size();
        if (n < 2 || name[0] != '[' || name[n - 1] != ']' || name.mid(1, n - 2).contains('[') ||
            name.mid(1, n - 2).contains(']')) {
            planUsable_ = false;
            return;
        }
        const QByteArray key = toUpperAscii(name);
        if (index.contains(key)) {
            planUsable_ = false;
            return;
        }
        index.insert(key, int(i));
    }
    auto plan = [&](const QByteArray& line) {
        LinePlan p;
        const qsizetype n = line.size();
        qsizetype literal = 0, i = 0;
        bool open = false;  // a stray "[" with no bracket after it yet
        while (i < n) {
            const char c = line[i];
            if (c == ']') {
                open = false;
                ++i;
                continue;
            }
            if (c != '[') {
                ++i;
                continue;
            }
            qsizetype j = i + 1;
            while (j < n && line[j] != '[' && line[j] != ']') ++j;
            if (j == n || line[j] == '[') {
                open = true;
                i = j;
                continue;
            }
            const QByteArray occurrence = line.mid(i, j + 1 - i);
            const QByteArray upper = toUpperAscii(occurrence);
            const auto it = index.constFind(upper);
            if (it == index.constEnd()) {
                open = false;  // "[text]" of the model itself
                i = j + 1;
                continue;
            }
            if (open) p.clean = false;
            p.pieces.push_back({literal, i - literal, it.value(), occurrence.size() > 4 && occurrence == upper});
            literal = i = j + 1;
        }
        p.pieces.push_back({literal, n - literal, -1, false});
        return p;
    };
    plans_.reserve(body_.lines.size() + 1);
    for (const QByteArray& line : body_.lines) plans_.push_back(plan(line));
    plans_.push_back(plan(body_.last));
}

void TRTFReplace::appendPlanned(const QByteArray& line, const LinePlan& plan, QByteArray& out) {
    // the line's length first, then its bytes copied into place
    qsizetype total = 0;
    for (const Piece& piece : plan.pieces) {
        total += piece.length;
        if (piece.pair < 0) continue;
        const QByteArray& v = piece.upper ? upperValue(size_t(piece.pair)) : values_[size_t(piece.pair)];
        total += v.isEmpty() ? kTenDots.size() : v.size();
    }
    const qsizetype at = out.size();
    out.resize(at + total);
    char* to = out.data() + at;
    const char* bytes = line.constData();
    for (const Piece& piece : plan.pieces) {
        std::memcpy(to, bytes + piece.start, size_t(piece.length));
        to += piece.length;
        if (piece.pair < 0) continue;
        const QByteArray& given = piece.upper ? upperValues_[size_t(piece.pair)] : values_[size_t(piece.pair)];
        const QByteArray& v = given.isEmpty() ? kTenDots : given;
        std::memcpy(to, v.constData(), size_t(v.size()));
        to += v.size();
    }
}

void TRTFReplace::writeStreamBody() {
    if (!planned_ || names_ != planNames_) planLines();
    bool planned = planUsable_;
    // Upper-casing changes letters only: the capital form holds a bracket when this one does.
    for (size_t i = 0; planned && i < values_.size(); ++i)
        if (values_[i].contains('[') || values_[i].contains(']')) planned = false;
    QByteArray& out = pending_;
    for (size_t i = 0; i < body_.lines.size(); ++i) {
        const QByteArray& line = body_.lines[i];
        if (planned && plans_[i].clean) {
            if (line.isEmpty()) continue;
            appendPlanned(line, plans_[i], out);
            out += kCrLf;
        } else {
            writeBodyLine(line, out);
        }
    }
    if (!body_.last.isEmpty()) {
        if (planned && plans_.back().clean) appendPlanned(body_.last, plans_.back(), out);
        else out += fillLine(body_.last);
        out += kCrLf;
    }
    clearPairs();
    if (pending_.size() >= (qsizetype(1) << 20)) flushStream();
}

void TRTFReplace::flushStream() {
    if (pending_.isEmpty()) return;
    const bool ok = stream_->write(pending_) == pending_.size();
    pending_.resize(0);  // keeps its room for the next megabyte
    if (!ok) throw RtfError("\rNu pot scrie documentul " + RTFDest + "!");
}

void TRTFReplace::WriteBodyUntil(const QByteArray& marker) {
    const Model m = readModel();
    const QByteArray& first = m.lines[size_t(m.bodyStart)];
    const QByteArray firstBody = first.mid(first.indexOf(kPard));
    size_t markerLine = m.lines.size();
    if (!marker.isEmpty()) {
        if (firstBody.contains(marker)) markerLine = size_t(m.bodyStart);
        else
            for (size_t i = size_t(m.bodyStart) + 1; i < m.lines.size(); ++i)
                if (m.lines[i].contains(marker)) {
                    markerLine = i;
                    break;
                }
    }
    if (markerLine == m.lines.size()) {
        WriteBody();
        return;
    }
    QByteArray out;
    const size_t lastIndex = m.lines.size() - 1;
    auto lineAt = [&](size_t i) { return i == size_t(m.bodyStart) ? firstBody : m.lines[i]; };
    for (size_t i = size_t(m.bodyStart); i < markerLine; ++i) writeBodyLine(lineAt(i), out);
    for (size_t i = markerLine; i <= lastIndex; ++i) {
        QByteArray line = lineAt(i);
        if (i == markerLine) line.remove(line.indexOf(marker), marker.size());
        if (i == lastIndex) {
            line = trimBlanks(line);
            line.chop(1);
            if (line.isEmpty()) continue;
        }
        out += line;
        out += kCrLf;
    }
    clearPairs();
    appendToOutput(out);
}

void TRTFReplace::AddPageBreak() {
    clearPairs();
    if (stream_) {
        pending_ += QByteArrayLiteral("\\par \\page\r\n");
        return;
    }
    appendToOutput(QByteArrayLiteral("\\par \\page\r\n"));
}

void TRTFReplace::FinishDoc() {
    clearPairs();
    if (stream_) {
        pending_ += QByteArrayLiteral("}\r\n");
        const std::unique_ptr<QFile> out = std::move(stream_);
        const bool ok = out->write(pending_) == pending_.size() && out->flush();
        pending_.clear();
        out->close();
        if (!ok) throw RtfError("\rNu pot scrie documentul " + RTFDest + "!");
        return;
    }
    appendToOutput(QByteArrayLiteral("}\r\n"));
}

void TRTFReplace::OpenDoc(Operator& op, const QString& title, const QString& scratchFolder) const {
    if (RTFDest.isEmpty()) return;
    if (!RTFDest.contains('/') && !RTFDest.contains('\\')) return;
    if (!QFileInfo(RTFDest).isFile()) return;
    ShowDocument(op, RTFDest, title, scratchFolder);
}

}  // namespace focuvia
