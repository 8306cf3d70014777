// The attribute writer of the ANPIS export against QXmlStreamWriter with automatic
// formatting: the same bytes for the same document, the same characters refused.
#include "reports/agency/XmlAttributeWriter.h"

#include <QBuffer>
#include <QXmlStreamWriter>
#include <gtest/gtest.h>

using namespace focuvia::agency;

namespace {

// A document as steps: "<name" opens, "=name=value" adds an attribute, ">" closes.
using Steps = std::vector<std::pair<QString, QString>>;

struct Written {
    QByteArray bytes;
    bool error = false;
};

Written byStreamWriter(const Steps& steps) {
    Written w;
    QBuffer buffer(&w.bytes);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter x(&buffer);
    x.setAutoFormatting(true);
    x.writeStartDocument("1.0");
    for (const auto& [step, value] : steps) {
        if (step.startsWith('<')) x.writeStartElement(step.mid(1));
        else if (step == ">") x.writeEndElement();
        else x.writeAttribute(step, value);
    }
    x.writeEndDocument();
    w.error = x.hasError();
    return w;
}

Written byAttributeWriter(const Steps& steps) {
    XmlAttributeWriter x;
    Written w;
    std::vector<QByteArray> names;  // the writer keeps the names' addresses
    names.reserve(steps.size());
    for (const auto& [step, value] : steps) {
        if (step.startsWith('<')) {
            names.push_back(step.mid(1).toLatin1());
            x.startElement(names.back().constData());
        } else if (step == ">") {
            x.endElement();
        } else {
            names.push_back(step.toLatin1());
            x.attribute(names.back().constData(), value);
        }
        if (x.bytes().size() > 40) {  // emptied now and then, as the export does
            w.bytes += x.bytes();
            x.clear();
        }
    }
    x.endDocument();
    w.bytes += x.bytes();
    w.error = x.hasError();
    return w;
}

std::string units(const QString& v) {
    std::string s;
    for (QChar c : v) s += QString::number(c.unicode(), 16).toStdString() + " ";
    return s;
}

}  // namespace

TEST(XmlAttributeWriter, SameLayoutAsTheStreamWriter) {
    const std::vector<Steps> documents = {
        {{"<date", ""}},
        {{"<date", ""}, {"judet", "VASLUI"}, {"nrCereri", ""}, {">", ""}},
        {{"<date", ""}, {"a", "1"}, {"<cereri", ""}, {"id", "1"}, {"<adr", ""}, {"x", ""}, {">", ""},
         {"<drepturi", ""}, {"<ai", ""}, {"v", "2"}, {">", ""}, {"<sup", ""}, {">", ""}, {">", ""},
         {"<persoane", ""}, {"n", "0"}, {">", ""}, {">", ""}, {"<cereri", ""}, {"<persoane", ""}, {"<m", ""},
         {"cnp", "1800101123456"}, {">", ""}, {"<m", ""}, {">", ""}, {">", ""}, {">", ""}, {">", ""}},
        // elements left open are closed by the end of the document
        {{"<date", ""}, {"<cereri", ""}, {"<drepturi", ""}, {"t", "x"}},
    };
    for (const Steps& d : documents) {
        const Written want = byStreamWriter(d), got = byAttributeWriter(d);
        EXPECT_EQ(got.bytes, want.bytes);
        EXPECT_FALSE(got.error);
    }
}

// Every UTF-16 unit alone in a value, and surrogates in pairs, alone and reversed.
TEST(XmlAttributeWriter, EveryCharacterEscapedOrRefusedAsByTheStreamWriter) {
    std::vector<QString> values;
    for (char32_t c = 0; c <= 0xFFFF; ++c) values.push_back(QString("a") + QChar(char16_t(c)) + "b");
    for (const char16_t* v : {u"\U0001F600", u"x\U00010000y\U0010FFFF", u"\xD83D", u"\xD83Dz", u"\xDE00", u"\xDE00\xD83D",
                              u"\xD83D\xD83D\xDE00", u"Ş Ţ Ă Î Â ş ţ ă î â & < > \" ' \t\n\r"})
        values.push_back(QString::fromUtf16(v));
    int refused = 0;
    for (const QString& v : values) {
        const Steps d = {{"<d", ""}, {"v", v}, {"<e", ""}, {"w", v}, {">", ""}};
        const Written want = byStreamWriter(d), got = byAttributeWriter(d);
        ASSERT_EQ(got.error, want.error) << units(v);
        if (want.error) ++refused;
        else ASSERT_EQ(got.bytes, want.bytes) << units(v);
    }
    EXPECT_GT(refused, 0);  // the control characters at least
}

// The export's writer leaves control characters out without failing; a character XML
// cannot hold otherwise (a lone surrogate) still fails the document.
TEST(XmlAttributeWriter, ControlCharactersDroppedWhenAsked) {
    XmlAttributeWriter x;
    x.setDropControlCharacters(true);
    x.startElement("d");
    x.attribute("v", QString::fromUtf16(u"A\u0001B\u000cC\u001fD\tE"));
    x.endDocument();
    EXPECT_FALSE(x.hasError());
    EXPECT_TRUE(x.bytes().contains("v=\"ABCD&#9;E\""));
    x.clear();
    x.startElement("d");
    x.attribute("v", QString::fromUtf16(u"A\xD83D" u"B"));
    x.endDocument();
    EXPECT_TRUE(x.hasError());
}

// A value given as UTF-8 bytes is written as the same text given as a QString: every
// character alone, ASCII runs with what must be escaped, and bytes that are no UTF-8.
TEST(XmlAttributeWriter, Utf8ValuesAreWrittenAsTheirText) {
    std::vector<QByteArray> values;
    for (char32_t c = 0; c <= 0x10FFFF; c += (c < 0x3000 ? 1 : 97))
        if (c < 0xD800 || c > 0xDFFF) values.push_back(QByteArray("a") + QString::fromUcs4(&c, 1).toUtf8() + "b");
    for (const char* v : {"", "POPESCU ION", "A & B <C> \"D\" 'E'", "tab\there\nline\rend", "\x01\x1f\x7f",
                          "\xff\xfe bad", "half \xc5", "\xc5\x9eTEF\xc4\x82NE\xc5\x9eTI"})
        values.emplace_back(v);
    for (bool drop : {false, true}) {
        for (const QByteArray& v : values) {
            XmlAttributeWriter bytes, text;
            for (XmlAttributeWriter* x : {&bytes, &text}) {
                x->setDropControlCharacters(drop);
                x->startElement("d");
            }
            bytes.attributeUtf8("v", v);
            text.attribute("v", QString::fromUtf8(v));
            ASSERT_EQ(bytes.bytes(), text.bytes()) << v.toHex().toStdString();
            ASSERT_EQ(bytes.hasError(), text.hasError()) << v.toHex().toStdString();
        }
    }
}
