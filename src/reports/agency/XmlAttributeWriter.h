// A writer of XML documents whose data are all attributes (the ANPIS export), with the
// bytes QXmlStreamWriter gives under automatic formatting: the declaration naming UTF-8,
// each start tag on its own line indented four blanks a level, an element without
// children closed as "<name .../>", and a line break at the end. Attribute values are
// escaped as that writer does (&amp; &lt; &gt; &quot; &#9; &#10; &#13;); a character XML
// cannot hold is left out and marks the document as failed, as there.
//
// The document is built in a byte buffer the caller empties into the file now and then
// (bytes(), clear()), so a large document is never held whole and no write is made per
// value.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <vector>

namespace focuvia::agency {

class XmlAttributeWriter {
public:
    XmlAttributeWriter();

    void startElement(const char* name);
    void attribute(const char* name, QStringView value);
    void attribute(const char* name, const char* latin1Value);
    // A value given as UTF-8 bytes (a text read in place from a query), written as the same
    // text given as a QString would be.
    void attributeUtf8(const char* name, QByteArrayView value);
    void endElement();
    // Closes the elements still open and ends the document.
    void endDocument();

    // A character that XML cannot hold was met (and left out).
    bool hasError() const { return error_; }
    // Control characters (below 0x20 but tab, line feed and carriage return) left out of
    // the values without marking the document as failed, as the workbooks do.
    void setDropControlCharacters(bool drop) { dropControls_ = drop; }
    // The bytes written since the last clear(); clear() keeps the buffer's room.
    const QByteArray& bytes() const { return out_; }
    void clear() { out_.resize(0); }

private:
    void newLine(size_t depth);
    char* openAttribute(const char* name, qsizetype room);
    void closeAttribute(char* p);
    char* escaped(char* p, QStringView value);  // the value at p, with room for it; the end
    char* escapedAscii(char* p, char16_t c);    // one character below 0x80 at p; the end

    QByteArray out_;
    std::vector<const char*> open_;  // names of the open elements
    bool inStartTag_ = false;        // the last start tag still takes attributes
    bool error_ = false;
    bool dropControls_ = false;
};

}  // namespace focuvia::agency
