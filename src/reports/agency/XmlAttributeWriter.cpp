/*
 * Builds an XML document of elements and attributes, without text content, in one UTF-8 byte
 * buffer. startElement leaves its tag open, and the next startElement or endElement closes it, so
 * attributes must be written before the first child. The open_ stack gives both the indentation
 * and the names of the end tags. Attribute values are escaped straight into space reserved at the
 * buffer's end, which is then cut to the length used. Characters that XML cannot hold are left out
 * and can set error_, while writing goes on.
 */
#include "reports/agency/XmlAttributeWriter.h"

#include <cstring>

namespace focuvia::agency {

XmlAttributeWriter::XmlAttributeWriter() {
    // Room for 2 MiB up front, so the buffer is not moved again and again while it grows.
    out_.reserve(1 << 21);
    out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
}

void XmlAttributeWriter::newLine(size_t depth) {
    out_ += '\n';
    for (size_t i = 0; i < depth; ++i) out_ += "    ";
}

// The pointer itself stays on open_ until endElement writes it, so name must live that long, as a
// literal does. The line is indented before the push, which puts the root at depth 0.
void XmlAttributeWriter::startElement(const char* name) {
    if (inStartTag_) out_ += '>';
    newLine(open_.size());
    out_ += '<';
    out_ += name;
    open_.push_back(name);
    inStartTag_ = true;
}

// ' name="' at the end of the buffer with room for `room` bytes after it; where they go.
char* XmlAttributeWriter::openAttribute(const char* name, qsizetype room) {
    // The 3 bytes are the blank, "=" and the opening quote; room must include the closing one. For
    // "cif" and a value of 4 units, 3 + 3 + 25 = 31 bytes are added and, if nothing needs
    // escaping, cut back to 11. The pointer returned holds only until out_ is resized again.
    const size_t length = std::strlen(name);
    const qsizetype at = out_.size();
    out_.resize(at + qsizetype(length) + 3 + room);
    char* p = out_.data() + at;
    *p++ = ' ';
    std::memcpy(p, name, length);
    p += length;
    *p++ = '=';
    *p++ = '"';
    return p;
}

// The closing quote at p, the buffer cut after it.
void XmlAttributeWriter::closeAttribute(char* p) {
    *p++ = '"';
    out_.resize(p - out_.constData());
}

void XmlAttributeWriter::attribute(const char* name, QStringView value) {
    // at most six bytes a unit ("&quot;"), and the quote
    closeAttribute(escaped(openAttribute(name, 6 * value.size() + 1), value));
}

void XmlAttributeWriter::attribute(const char* name, const char* latin1Value) {
    // the fixed texts of a document are plain ASCII: they go in as they are
    const char* p = latin1Value;
    while (*p && static_cast<unsigned char>(*p) >= 0x20 && static_cast<unsigned char>(*p) < 0x80 && *p != '<' &&
           *p != '>' && *p != '&' && *p != '"')
        ++p;
    // The scan stopped before the end, as at the "&" of "A & B", so the value takes the escaping
    // path. An empty text does not come here and gives name="".
    if (*p) {
        attribute(name, QString::fromLatin1(latin1Value));
        return;
    }
    const qsizetype n = p - latin1Value;
    char* to = openAttribute(name, n + 1);
    std::memcpy(to, latin1Value, size_t(n));
    closeAttribute(to + n);
}

// The whole value is checked before anything is written, so the detour through UTF-16 starts from
// an untouched buffer.
void XmlAttributeWriter::attributeUtf8(const char* name, QByteArrayView value) {
    for (const char c : value)
        if (static_cast<unsigned char>(c) >= 0x80) {
            attribute(name, QString::fromUtf8(value));
            return;
        }
    char* p = openAttribute(name, 6 * value.size() + 1);
    for (const char c : value) p = escapedAscii(p, char16_t(c));
    closeAttribute(p);
}

void XmlAttributeWriter::endElement() {
    // A call without an open element does nothing.
    if (open_.empty()) return;
    const char* name = open_.back();
    open_.pop_back();
    // No child was started since this element's start tag, so it closes itself.
    if (inStartTag_) {
        out_ += "/>";
        inStartTag_ = false;
        return;
    }
    newLine(open_.size());
    out_ += "</";
    out_ += name;
    out_ += '>';
}

void XmlAttributeWriter::endDocument() {
    while (!open_.empty()) endElement();
    out_ += '\n';
}

// Tab, line feed and carriage return go out as references because an XML reader turns raw ones in
// an attribute into blanks.
char* XmlAttributeWriter::escapedAscii(char* p, char16_t c) {
    auto put = [&p](const char* text, int len) {
        std::memcpy(p, text, size_t(len));
        p += len;
    };
    switch (c) {
    case '<': put("&lt;", 4); break;
    case '>': put("&gt;", 4); break;
    case '&': put("&amp;", 5); break;
    case '"': put("&quot;", 6); break;
    case '\t': put("&#9;", 4); break;
    case '\n': put("&#10;", 5); break;
    case '\r': put("&#13;", 5); break;
    default:
        // The character is left out either way; dropControls_ decides whether that counts as an
        // error.
        if (c < 0x20) error_ = error_ || !dropControls_;  // no control character in XML 1.0
        else *p++ = char(c);
    }
    return p;
}

// UTF-16 to UTF-8 by range: "ș" (0x219) becomes C8 99. The caller must have reserved the room, as
// nothing is checked here.
char* XmlAttributeWriter::escaped(char* p, QStringView value) {
    const qsizetype n = value.size();
    const char16_t* s = value.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c < 0x80) {
            p = escapedAscii(p, c);
        } else if (c < 0x800) {
            *p++ = char(0xC0 | (c >> 6));
            *p++ = char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // a pair of surrogates is one character; one alone is none
            if (c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
                // D83D DE00 gives 0x1F600, written as F0 9F 98 80.
                const char32_t u = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00);
                *p++ = char(0xF0 | (u >> 18));
                *p++ = char(0x80 | ((u >> 12) & 0x3F));
                *p++ = char(0x80 | ((u >> 6) & 0x3F));
                *p++ = char(0x80 | (u & 0x3F));
                ++i;
            } else {
                // Half a pair is left out and is an error whatever dropControls_ says.
                error_ = true;
            }
        } else if (c >= 0xFFFE) {
            error_ = true;
        } else {
            *p++ = char(0xE0 | (c >> 12));
            *p++ = char(0x80 | ((c >> 6) & 0x3F));
            *p++ = char(0x80 | (c & 0x3F));
        }
    }
    return p;
}

}  // namespace focuvia::agency
