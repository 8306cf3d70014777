// The grid export writers. Each format lays out the same picture: the header line, the
// band titles (when any column has one), the column titles, the rows, then the footer
// line and "Creat la". Office Open XML files are small zip packages made with libzip.
#include "applications/register/GridExport.h"

#include "core/Cp1250.h"
#include "storage/ChangeLog.h"

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamWriter>
#include <zip.h>

#include <algorithm>
#include <memory>

namespace focuvia::reg {

// The list is built on the first call and lives until the program ends, so the references handed
// out by this function and by formatInfo stay valid for callers.
const QList<ExportFormatInfo>& exportFormats() {
    static const QList<ExportFormatInfo> all{
        {ExportFormat::Html, "HTML", "HTML Documents", ".html"},
        {ExportFormat::Excel, "Excel", "Excel Files", ".xlsx"},
        {ExportFormat::Word, "Word", "Word Documents", ".docx"},
        {ExportFormat::Text, "Text", "Text Files", ".txt"},
        {ExportFormat::Csv, "CSV", "CSV (Comma delimited)", ".csv"},
        {ExportFormat::Tab, "Tab", "Text (Tab delimited)", ".txt"},
        {ExportFormat::Rtf, "RTF", "Rich Text Format", ".rtf"},
        {ExportFormat::Dif, "DIF", "Data Interchange Format", ".dif"},
        {ExportFormat::Sylk, "SYLK", "SYLK Files", ".slk"},
        {ExportFormat::Clipboard, "Clipboard", "", ""},
    };
    return all;
}

// Looks the format up by value, so the result doesn't depend on the order of the list. A format
// with no entry gets the first one, HTML, because a reference must refer to something.
const ExportFormatInfo& formatInfo(ExportFormat f) {
    for (const auto& i : exportFormats())
        if (i.format == f) return i;
    return exportFormats().front();
}

QString createdLine(const GridData& g) {
    return g.createdAt.isValid() ? "Creat la " + g.createdAt.toString("dd.MM.yyyy") : QString();
}

namespace {

// A list of empty strings counts as no bands, so writers that test this leave out the whole band
// row instead of writing a blank one.
bool hasBands(const GridData& g) {
    return std::any_of(g.bands.begin(), g.bands.end(), [](const QString& b) { return !b.isEmpty(); });
}
// The column count comes from titles throughout. The bands, numeric and rows lists may be shorter,
// and these three helpers then give an empty text or false instead of reading past the end. Only
// the upper bound is checked, so c must not be negative.
QString band(const GridData& g, int c) { return c < g.bands.size() ? g.bands[c] : QString(); }
bool isNumeric(const GridData& g, int c) { return c < g.numeric.size() && g.numeric[c]; }
QString cell(const QStringList& row, int c) { return c < row.size() ? row[c] : QString(); }

// Runs of equal band titles: (first column, count, title).
struct Span {
    int first, count;
    QString title;
};
// Splits the columns into spans that together cover each column once, from left to right. Bands
// "A", "A", "", "", "B" give (0,2,"A"), (2,1,""), (3,1,""), (4,1,"B").
QList<Span> bandSpans(const GridData& g) {
    QList<Span> spans;
    for (int c = 0; c < g.titles.size(); ++c) {
        const QString b = band(g, c);
        // Only neighbours with the same non-empty title are joined. Columns without a band stay
        // separate, and a title that comes back after a gap starts a new span.
        if (!spans.isEmpty() && !b.isEmpty() && spans.back().title == b) ++spans.back().count;
        else spans.push_back({c, 1, b});
    }
    return spans;
}

// A numeric cell's value, when it reads as a number.
bool numberOf(const GridData& g, int c, const QString& text, double* value) {
    // Empty cells are refused here so that they are not written as numbers. The conversion below
    // follows the C locale, so "12.5" is a number while "12,5" fails and the cell is exported as
    // text. Callers use only the yes or no and write the original text, which keeps its digits as
    // displayed.
    if (!isNumeric(g, c) || text.isEmpty()) return false;
    bool ok = false;
    *value = text.toDouble(&ok);
    return ok;
}

// The lines of a delimited export: header, bands, titles, rows, footer, created.
QList<QStringList> tableLines(const GridData& g, bool withFrame = true) {
    QList<QStringList> lines;
    if (withFrame && !g.header.isEmpty()) lines << QStringList{g.header};
    if (hasBands(g)) {
        QStringList b;
        for (int c = 0; c < g.titles.size(); ++c) b << band(g, c);
        lines << b;
    }
    lines << g.titles;
    for (const QStringList& r : g.rows) lines << r;
    if (withFrame && !g.footer.isEmpty()) lines << QStringList{g.footer};
    if (withFrame && g.createdAt.isValid()) lines << QStringList{createdLine(g)};
    return lines;
}

// The three bytes are the UTF-8 byte order mark, by which spreadsheet programs such as Excel
// recognise the encoding instead of assuming the system code page.
QByteArray withBom(const QString& s) { return QByteArray("\xEF\xBB\xBF") + s.toUtf8(); }

QString csvField(const QString& s) {
    // Quotes are added only where a plain field would be misread: at a comma, a quote or a line
    // break, and also at outer spaces, which some readers trim. Inner quotes are doubled, so a"b
    // becomes "a""b".
    if (s.contains(',') || s.contains('"') || s.contains('\n') || s.contains('\r') || s.startsWith(' ') ||
        s.endsWith(' ')) {
        QString q = s;
        q.replace('"', "\"\"");
        return '"' + q + '"';
    }
    return s;
}

// Tab-separated text has no quoting here, so a tab or line break inside a cell would shift the
// columns or split the row. Each becomes one space, and a CR LF pair therefore becomes two.
QString tabField(QString s) {
    s.replace('\t', ' ');
    s.replace('\r', ' ');
    s.replace('\n', ' ');
    return s;
}

// Windows-1250 bytes of a text; characters it cannot hold become "?".
QByteArray cp1250(const QString& s) { return focuvia::cp1250::encode(s); }

// Turns a text into pure ASCII RTF. Backslash and braces are RTF syntax and get a backslash in
// front, and a line feed becomes a line break within the same paragraph or cell.
QByteArray rtfText(const QString& s) {
    QByteArray out;
    for (QChar ch : s) {
        const ushort u = ch.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\n') {
            out += "\\line ";
        } else if (u == '\r' || u == '\t') {
            out += ' ';
        } else if (u < 0x80) {
            out += char(u);
        } else {
            // A result of 0x80 or more means the code page holds the character, which is written
            // as a hex escape: "ă" is byte E3 and gives \'e3. A lower result for a non-ASCII
            // character means it has no byte of its own, so the Unicode escape is used.
            const unsigned char b = focuvia::cp1250::toByte(char32_t(u));
            if (b >= 0x80) out += "\\'" + QByteArray::number(b, 16).rightJustified(2, '0');
            else out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
    return out;
}

// One file of a zip package.
struct ZipEntry {
    QString name;
    QByteArray data;
};

// Builds the archive wholly in memory and returns its bytes, or an empty array when any step
// fails. writeExport relies on that empty result to report the failure.
QByteArray zipPackage(const QList<ZipEntry>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    // An empty buffer source serves as the archive's file. libzip writes the finished package into
    // it, and the bytes are read back from it further down.
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!src) return {};
    zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &error);
    if (!za) {
        // The archive takes over the source only when opening succeeds, so here it still has to be
        // freed by hand.
        zip_source_free(src);
        return {};
    }
    // The archive owns src from here on and drops its reference when closed or discarded. This
    // extra reference keeps the buffer alive for reading afterwards, and it is why each later exit
    // frees src once more.
    zip_source_keep(src);
    for (const ZipEntry& e : entries) {
        // The last argument, 0, tells libzip not to free the data, and it does not copy it either.
        // The entries must therefore stay unchanged until zip_close, which is when they are read
        // and compressed.
        zip_source_t* s = zip_source_buffer(za, e.data.constData(), zip_uint64_t(e.data.size()), 0);
        if (!s || zip_file_add(za, e.name.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8) < 0) {
            // A source belongs to the archive only after zip_file_add succeeds. When adding fails
            // it must be freed here, before the archive is discarded.
            if (s) zip_source_free(s);
            zip_discard(za);
            zip_source_free(src);
            return {};
        }
    }
    if (zip_close(za) < 0) {
        // A failed close leaves the archive open, so it still needs discarding to release its own
        // hold on src.
        zip_discard(za);
        zip_source_free(src);
        return {};
    }
    QByteArray out;
    if (zip_source_open(src) == 0) {
        // The size is found by seeking to the end and asking for the position, then the source is
        // rewound for the read.
        zip_source_seek(src, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(src);
        zip_source_seek(src, 0, SEEK_SET);
        if (size > 0) {
            out.resize(qsizetype(size));
            // A short read would leave a damaged package, so the result is emptied and counts as a
            // failure.
            if (zip_source_read(src, out.data(), zip_uint64_t(size)) != size) out.clear();
        }
        zip_source_close(src);
    }
    zip_source_free(src);
    return out;
}

// Turns a zero-based column index into spreadsheet letters. There is no zero digit in this base-26
// system, which is why 1 is taken off before each division: 0 gives "A", 25 gives "Z", 26 gives
// "AA" and 27 gives "AB".
QString columnName(int c) {
    QString s;
    for (++c; c > 0; c = (c - 1) / 26) s.prepend(QChar('A' + (c - 1) % 26));
    return s;
}

}  // namespace

// Builds the page as one string, with each text from the grid escaped so that characters such as <
// and & show as written. The style sheet is inside the page, so the file needs nothing beside it.
QByteArray exportHtml(const GridData& g) {
    QString h;
    h += "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + g.header.toHtmlEscaped() +
         "</title>\n<style>table{border-collapse:collapse;font-family:sans-serif;font-size:10pt}"
         "td,th{border:1px solid #888;padding:2px 4px}th{background:#dde}td.n{text-align:right}</style>"
         "</head><body>\n";
    if (!g.header.isEmpty()) h += "<h3>" + g.header.toHtmlEscaped() + "</h3>\n";
    h += "<table>\n";
    if (hasBands(g)) {
        h += "<tr>";
        for (const Span& s : bandSpans(g))
            h += QString("<th colspan=\"%1\">").arg(s.count) + s.title.toHtmlEscaped() + "</th>";
        h += "</tr>\n";
    }
    h += "<tr>";
    for (const QString& t : g.titles) h += "<th>" + t.toHtmlEscaped() + "</th>";
    h += "</tr>\n";
    for (const QStringList& r : g.rows) {
        h += "<tr>";
        // The loop runs over the titles and not over the row, so a short row is filled with empty
        // cells and surplus cells are dropped. The table stays rectangular.
        for (int c = 0; c < g.titles.size(); ++c)
            h += QString(isNumeric(g, c) ? "<td class=\"n\">" : "<td>") + cell(r, c).toHtmlEscaped() + "</td>";
        h += "</tr>\n";
    }
    h += "</table>\n";
    if (!g.footer.isEmpty()) h += "<p>" + g.footer.toHtmlEscaped() + "</p>\n";
    if (g.createdAt.isValid()) h += "<p>" + createdLine(g).toHtmlEscaped() + "</p>\n";
    h += "</body></html>\n";
    return h.toUtf8();
}

// Works in two passes: the first finds the widest text of each column, the second pads to it.
// Widths count UTF-16 units, so the columns line up in a fixed-width font for ordinary letters.
QByteArray exportText(const GridData& g) {
    const int n = int(g.titles.size());
    QList<int> width(n, 0);
    // The frame is left out here because the header would otherwise sit in the first column and
    // stretch it to its full length. Header, footer and date are added around the table by hand.
    const QList<QStringList> lines = tableLines(g, false);
    for (const QStringList& l : lines)
        for (int c = 0; c < n; ++c) width[c] = std::max(width[c], int(cell(l, c).size()));
    QString out;
    if (!g.header.isEmpty()) out += g.header + "\r\n\r\n";
    for (const QStringList& l : lines) {
        QStringList parts;
        for (int c = 0; c < n; ++c)
            parts << (isNumeric(g, c) ? cell(l, c).rightJustified(width[c]) : cell(l, c).leftJustified(width[c]));
        QString line = parts.join("  ");
        while (line.endsWith(' ')) line.chop(1);
        out += line + "\r\n";
    }
    if (!g.footer.isEmpty()) out += "\r\n" + g.footer + "\r\n";
    if (g.createdAt.isValid()) out += createdLine(g) + "\r\n";
    return out.toUtf8();
}

QByteArray exportCsv(const GridData& g) {
    QString out;
    // Lines are written with the cells they have and are not padded to the number of titles, so
    // the header, footer and date lines hold a single field.
    for (const QStringList& l : tableLines(g)) {
        QStringList f;
        for (const QString& s : l) f << csvField(s);
        out += f.join(',') + "\r\n";
    }
    return withBom(out);
}

// Also supplies the body of the tab-delimited file: exportTab only puts the byte order mark in
// front, which the clipboard text doesn't carry.
QString clipboardText(const GridData& g) {
    QString out;
    for (const QStringList& l : tableLines(g)) {
        QStringList f;
        for (const QString& s : l) f << tabField(s);
        out += f.join('\t') + "\r\n";
    }
    return out;
}

QByteArray exportTab(const GridData& g) { return withBom(clipboardText(g)); }

QByteArray exportRtf(const GridData& g) {
    const int n = int(g.titles.size());
    // Widths are in twips, 1440 to the inch. Ten columns get 1400 each, and from 24 columns on the
    // minimum of 600 applies, since 14000 / 24 is only 583. The other branch avoids a division by
    // zero when there are no columns.
    const int cellWidth = n > 0 ? std::max(600, 14000 / n) : 1000;
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset238 Arial;}}\r\n"
                     "\\paperw16838\\paperh11906\\landscape\\margl567\\margr567\\margt567\\margb567\\fs16\r\n";
    if (!g.header.isEmpty()) out += "\\pard\\b " + rtfText(g.header) + "\\b0\\par\r\n";
    // Builds one table row. RTF wants all cell definitions before the first cell's content, hence
    // two loops over the same n columns; both must produce the same number of cells.
    auto row = [&](const QStringList& cells, bool bold) {
        QByteArray r = "\\trowd\\trgaph40";
        for (int c = 0; c < n; ++c)
            r += "\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx" +
                 QByteArray::number((c + 1) * cellWidth);
        r += "\r\n";
        for (int c = 0; c < n; ++c) {
            r += "\\pard\\intbl";
            // Bold rows are the bands and titles, which stay left-aligned even above a numeric
            // column.
            r += isNumeric(g, c) && !bold ? "\\qr " : "\\ql ";
            if (bold) r += "\\b ";
            r += rtfText(cell(cells, c));
            if (bold) r += "\\b0";
            r += "\\cell\r\n";
        }
        r += "\\row\r\n";
        return r;
    };
    if (hasBands(g)) {
        QStringList b;
        // Bands are not merged in this format. Each column gets its own cell, so a title that
        // spans three columns appears three times.
        for (int c = 0; c < n; ++c) b << band(g, c);
        out += row(b, true);
    }
    out += row(g.titles, true);
    for (const QStringList& r : g.rows) out += row(r, false);
    out += "\\pard\\par\r\n";
    if (!g.footer.isEmpty()) out += "\\pard " + rtfText(g.footer) + "\\par\r\n";
    if (g.createdAt.isValid()) out += "\\pard " + rtfText(createdLine(g)) + "\\par\r\n";
    out += "}\r\n";
    return out;
}

QByteArray exportDif(const GridData& g) {
    const QList<QStringList> lines = tableLines(g);
    const int n = int(g.titles.size());
    // A DIF text value takes two lines: the type pair 1,0 and then the quoted text. A line break
    // inside the text would upset this line-by-line layout, so it becomes a space, and quotes are
    // doubled.
    auto str = [](QString s) {
        s.replace('"', "\"\"");
        s.replace('\r', ' ');
        s.replace('\n', ' ');
        return "1,0\r\n\"" + s + "\"\r\n";
    };
    // The header announces the number of columns (VECTORS) and lines (TUPLES). The loop below must
    // write exactly that many, which is why each line is filled up to n cells.
    QString out = "TABLE\r\n0,1\r\n\"\"\r\nVECTORS\r\n0," + QString::number(n) + "\r\n\"\"\r\nTUPLES\r\n0," +
                  QString::number(lines.size()) + "\r\n\"\"\r\nDATA\r\n0,0\r\n\"\"\r\n";
    // Counts back from the end to find the first data row. With header, bands, titles, 10 rows,
    // footer and date there are 15 lines, and 15 - 10 - 1 - 1 gives 3. It must match the lines
    // tableLines adds after the rows.
    const int firstData = int(lines.size() - g.rows.size()) -
                          (g.footer.isEmpty() ? 0 : 1) - (g.createdAt.isValid() ? 1 : 0);
    for (int i = 0; i < lines.size(); ++i) {
        out += "-1,0\r\nBOT\r\n";
        const bool data = i >= firstData && i < firstData + g.rows.size();
        for (int c = 0; c < n; ++c) {
            const QString t = cell(lines[i], c);
            double v = 0;
            // Only real data rows may hold numbers, so a column title such as "2024" in a numeric
            // column stays a text.
            if (data && numberOf(g, c, t, &v)) out += "0," + t + "\r\nV\r\n";
            else out += str(t);
        }
    }
    out += "-1,0\r\nEOD\r\n";
    return cp1250(out);
}

QByteArray exportSylk(const GridData& g) {
    const QList<QStringList> lines = tableLines(g);
    const int n = int(g.titles.size());
    // The same count back from the end as in exportDif, with the same dependence on what
    // tableLines puts after the rows.
    const int firstData = int(lines.size() - g.rows.size()) -
                          (g.footer.isEmpty() ? 0 : 1) - (g.createdAt.isValid() ? 1 : 0);
    QString out = "ID;PFOCUVIA\r\nB;Y" + QString::number(lines.size()) + ";X" + QString::number(n) + "\r\n";
    for (int i = 0; i < lines.size(); ++i) {
        const bool data = i >= firstData && i < firstData + g.rows.size();
        for (int c = 0; c < n; ++c) {
            QString t = cell(lines[i], c);
            // Each record carries its own row and column, counted from 1, so empty cells can be
            // left out without shifting the others.
            if (t.isEmpty()) continue;
            const QString at = "C;Y" + QString::number(i + 1) + ";X" + QString::number(c + 1) + ";K";
            double v = 0;
            if (data && numberOf(g, c, t, &v)) {
                out += at + t + "\r\n";
            } else {
                // A semicolon separates the fields of a SYLK record, so one inside a text is
                // doubled. Double quotes enclose the text and are replaced by single ones.
                t.replace(';', ";;");
                t.replace('"', "'");
                t.replace('\r', ' ');
                t.replace('\n', ' ');
                out += at + '"' + t + "\"\r\n";
            }
        }
    }
    out += "E\r\n";
    return cp1250(out);
}

QByteArray exportXlsx(const GridData& g) {
    const int n = int(g.titles.size());
    QByteArray sheet;
    {
        QXmlStreamWriter x(&sheet);
        x.writeStartDocument("1.0", true);
        x.writeStartElement("worksheet");
        x.writeDefaultNamespace("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
        x.writeStartElement("sheetData");
        // The number of the current row, shared by the lambdas below. beginRow raises it before
        // any cell is written, because cell references such as "B3" are built from it.
        int r = 0;
        QList<QString> merges;
        // The text is stored inside the cell itself (inlineStr), which spares the package a
        // separate shared-strings part. Style 0 is the default and is not written.
        auto textCell = [&](int c, const QString& t, int style) {
            x.writeStartElement("c");
            x.writeAttribute("r", columnName(c) + QString::number(r));
            x.writeAttribute("t", "inlineStr");
            if (style) x.writeAttribute("s", QString::number(style));
            x.writeStartElement("is");
            x.writeStartElement("t");
            x.writeAttribute("xml:space", "preserve");
            x.writeCharacters(t);
            x.writeEndElement();
            x.writeEndElement();
            x.writeEndElement();
        };
        // Leaves the row element open; the caller closes it after writing the cells.
        auto beginRow = [&]() {
            ++r;
            x.writeStartElement("row");
            x.writeAttribute("r", QString::number(r));
        };
        if (!g.header.isEmpty()) {
            beginRow();
            textCell(0, g.header, 1);
            x.writeEndElement();
        }
        if (hasBands(g)) {
            beginRow();
            for (const Span& s : bandSpans(g)) {
                if (s.title.isEmpty()) continue;
                // Only the first cell of a span is written. The range to merge is noted for later,
                // for example "A2:B2" for a band over the first two columns in row 2.
                textCell(s.first, s.title, 1);
                if (s.count > 1)
                    merges << columnName(s.first) + QString::number(r) + ":" + columnName(s.first + s.count - 1) +
                                  QString::number(r);
            }
            x.writeEndElement();
        }
        beginRow();
        for (int c = 0; c < n; ++c) textCell(c, g.titles[c], 1);
        x.writeEndElement();
        for (const QStringList& row : g.rows) {
            beginRow();
            for (int c = 0; c < n; ++c) {
                const QString t = cell(row, c);
                if (t.isEmpty()) continue;
                double v = 0;
                // A numeric cell has no type attribute, which means a number in this format.
                // Anything that doesn't read as one is kept as text.
                if (numberOf(g, c, t, &v)) {
                    x.writeStartElement("c");
                    x.writeAttribute("r", columnName(c) + QString::number(r));
                    x.writeTextElement("v", t);
                    x.writeEndElement();
                } else {
                    textCell(c, t, 0);
                }
            }
            x.writeEndElement();
        }
        for (const QString& line : {g.footer, createdLine(g)}) {
            if (line.isEmpty()) continue;
            beginRow();
            textCell(0, line, 0);
            x.writeEndElement();
        }
        x.writeEndElement();  // sheetData
        // The merged ranges must come after sheetData in the worksheet, so they were collected
        // while the band row was written. An empty mergeCells element is avoided.
        if (!merges.isEmpty()) {
            x.writeStartElement("mergeCells");
            x.writeAttribute("count", QString::number(merges.size()));
            for (const QString& m : merges) {
                x.writeEmptyElement("mergeCell");
                x.writeAttribute("ref", m);
            }
            x.writeEndElement();
        }
        x.writeEndElement();
        x.writeEndDocument();
    }
    const QByteArray types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
        "</Types>";
    const QByteArray rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"xl/workbook.xml\"/></Relationships>";
    // The sheet is found through its r:id, which must match the Id rId1 in workbookRels below;
    // that entry leads to the worksheet part.
    const QByteArray workbook =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"Cereri\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const QByteArray workbookRels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
        "Target=\"styles.xml\"/></Relationships>";
    // The style numbers used by textCell are positions in cellXfs: 0 is plain and 1 uses the
    // second font, the bold one. Reordering these entries would change the look of the cells.
    const QByteArray styles =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<fonts count=\"2\"><font><sz val=\"10\"/><name val=\"Arial\"/></font>"
        "<font><b/><sz val=\"10\"/><name val=\"Arial\"/></font></fonts>"
        "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
        "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
        "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
        "<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
        "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/></cellXfs>"
        "</styleSheet>";
    // The names here must agree with the part names in the content types and the targets in the
    // relationships, or the workbook won't open.
    return zipPackage({{"[Content_Types].xml", types},
                       {"_rels/.rels", rels},
                       {"xl/workbook.xml", workbook},
                       {"xl/_rels/workbook.xml.rels", workbookRels},
                       {"xl/styles.xml", styles},
                       {"xl/worksheets/sheet1.xml", sheet}});
}

QByteArray exportDocx(const GridData& g) {
    const int n = int(g.titles.size());
    const QString W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
    QByteArray doc;
    {
        QXmlStreamWriter x(&doc);
        x.writeStartDocument("1.0", true);
        // Written before the first element so that the declaration of the w prefix lands on the
        // document element and applies to everything inside it.
        x.writeNamespace(W, "w");
        x.writeStartElement(W, "document");
        x.writeStartElement(W, "body");
        // Writes one paragraph with a single run. Paragraph properties must come before the run,
        // and run properties before its text. The size is in half points, so 14 means 7 pt.
        auto para = [&](const QString& text, bool bold, bool right) {
            x.writeStartElement(W, "p");
            if (right) {
                x.writeStartElement(W, "pPr");
                x.writeEmptyElement(W, "jc");
                x.writeAttribute(W, "val", "right");
                x.writeEndElement();
            }
            x.writeStartElement(W, "r");
            x.writeStartElement(W, "rPr");
            if (bold) x.writeEmptyElement(W, "b");
            x.writeEmptyElement(W, "sz");
            x.writeAttribute(W, "val", "14");
            x.writeEndElement();
            x.writeStartElement(W, "t");
            x.writeAttribute("xml:space", "preserve");
            x.writeCharacters(text);
            x.writeEndElement();
            x.writeEndElement();
            x.writeEndElement();
        };
        // Writes one cell per span and takes its text from the span's first column. A span over
        // several columns gets a gridSpan, so the cells of each row still add up to n columns.
        auto tableRow = [&](const QList<Span>& spans, const QStringList& cells, bool bold) {
            x.writeStartElement(W, "tr");
            for (const Span& s : spans) {
                x.writeStartElement(W, "tc");
                if (s.count > 1) {
                    x.writeStartElement(W, "tcPr");
                    x.writeEmptyElement(W, "gridSpan");
                    x.writeAttribute(W, "val", QString::number(s.count));
                    x.writeEndElement();
                }
                // The paragraph is written even for an empty text, because a Word table cell must
                // contain at least one.
                para(cell(cells, s.first), bold, !bold && isNumeric(g, s.first));
                x.writeEndElement();
            }
            x.writeEndElement();
        };
        if (!g.header.isEmpty()) para(g.header, true, false);
        x.writeStartElement(W, "tbl");
        x.writeStartElement(W, "tblPr");
        x.writeStartElement(W, "tblBorders");
        for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
            x.writeEmptyElement(W, side);
            x.writeAttribute(W, "val", "single");
            x.writeAttribute(W, "sz", "4");
        }
        x.writeEndElement();
        x.writeEndElement();
        x.writeStartElement(W, "tblGrid");
        for (int c = 0; c < n; ++c) {
            x.writeEmptyElement(W, "gridCol");
            // An even share of 15000 twips: ten columns get 1500 each, and from 38 columns on the
            // minimum of 400 applies.
            x.writeAttribute(W, "w", QString::number(std::max(400, 15000 / std::max(1, n))));
        }
        x.writeEndElement();
        // One span per column, so titles and data rows can go through the same tableRow as the
        // merged band row.
        QList<Span> single;
        for (int c = 0; c < n; ++c) single.push_back({c, 1, QString()});
        if (hasBands(g)) {
            QStringList b;
            for (int c = 0; c < n; ++c) b << band(g, c);
            tableRow(bandSpans(g), b, true);
        }
        tableRow(single, g.titles, true);
        for (const QStringList& r : g.rows) tableRow(single, r, false);
        x.writeEndElement();  // tbl
        if (!g.footer.isEmpty()) para(g.footer, false, false);
        if (g.createdAt.isValid()) para(createdLine(g), false, false);
        // The section properties close the body. In twips, 16838 by 11906 is A4 on its side, and
        // 567 is a margin of about 1 cm.
        x.writeStartElement(W, "sectPr");
        x.writeEmptyElement(W, "pgSz");
        x.writeAttribute(W, "w", "16838");
        x.writeAttribute(W, "h", "11906");
        x.writeAttribute(W, "orient", "landscape");
        x.writeEmptyElement(W, "pgMar");
        for (const char* m : {"top", "right", "bottom", "left"}) x.writeAttribute(W, m, "567");
        x.writeEndElement();
        x.writeEndElement();  // body
        x.writeEndElement();  // document
        x.writeEndDocument();
    }
    const QByteArray types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "</Types>";
    const QByteArray rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/></Relationships>";
    return zipPackage({{"[Content_Types].xml", types}, {"_rels/.rels", rels}, {"word/document.xml", doc}});
}

// The clipboard format gives plain UTF-8 without a byte order mark. A value outside the enum falls
// through to an empty array, which writeExport treats as a failure.
QByteArray exportBytes(ExportFormat f, const GridData& g) {
    switch (f) {
    case ExportFormat::Html: return exportHtml(g);
    case ExportFormat::Excel: return exportXlsx(g);
    case ExportFormat::Word: return exportDocx(g);
    case ExportFormat::Text: return exportText(g);
    case ExportFormat::Csv: return exportCsv(g);
    case ExportFormat::Tab: return exportTab(g);
    case ExportFormat::Rtf: return exportRtf(g);
    case ExportFormat::Dif: return exportDif(g);
    case ExportFormat::Sylk: return exportSylk(g);
    case ExportFormat::Clipboard: return clipboardText(g).toUtf8();
    }
    return {};
}

// The bytes are made before the target is touched, so a failed generation leaves an existing file
// as it was. The error pointer may be null.
bool writeExport(ExportFormat f, const GridData& g, const QString& path, QString* error) {
    const QByteArray bytes = exportBytes(f, g);
    if (bytes.isEmpty()) {
        if (error) *error = "Nu am putut genera fisierul " + path;
        return false;
    }
    QSaveFile file(path);
    // The checks run in this order and stop at the first failure, so commit, which puts the new
    // file in place, is reached only after a complete write. Otherwise QSaveFile drops its
    // temporary file and the old target stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error) *error = "Nu am putut scrie fisierul " + path + "\r" + file.errorString();
        return false;
    }
    return true;
}

bool writeExport(Database& db, const Workplace& w, const QString& monthText, ExportFormat f, const GridData& g,
                 const QString& path, QString* error) {
    // The log entry is made only after the file is in place, so a failed export leaves none.
    if (!writeExport(f, g, path, error)) return false;
    logGridExport(db, w, monthText, f, g, path);
    return true;
}

void logGridExport(Database& db, const Workplace& w, const QString& monthText, ExportFormat f, const GridData& g,
                   const QString& destination) {
    // The count covers the data rows only, not the titles, bands or frame lines.
    AddExportLog(db, w, QString("tabel registru (") + formatInfo(f).name + ")", monthText, g.rows.size(), "cereri",
                 destination);
}

}  // namespace focuvia::reg
