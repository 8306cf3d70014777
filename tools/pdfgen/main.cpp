// pdfgen SOURCE.txt OUTPUT.pdf: renders one of the legislation texts of resources/
// legislation to an A4 PDF at build time. The source is plain text with a few line
// marks: "# " title, "## " heading, "! " note, "- " list item, "| " table row (the first
// row of a table is its heading), "= " form line; other lines are paragraphs.
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <QTextStream>

namespace {
// Source text must pass through here before joining the HTML, or a "<" or "&" in it would be read
// as markup.
QString esc(const QString& s) { return s.toHtmlEscaped(); }
}  // namespace

// Turns the source line by line into one HTML string, then lets QTextDocument lay it out, either
// as a PDF or, for an output name ending in ".png", as an image. Returns 2 for a wrong argument
// count and 1 when the source can't be read.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        QTextStream(stderr) << "folosire: pdfgen SURSA.txt IESIRE.pdf\n";
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream(stderr) << "nu pot citi " << argv[1] << "\n";
        return 1;
    }
    const QStringList lines = QString::fromUtf8(in.readAll()).split('\n');
    QString html = "<html><body style=\"font-family: 'DejaVu Sans'; font-size: 10pt;\">";
    bool inList = false, inTable = false, tableHead = false;
    QString title;
    // At most one of the two blocks is open at a time, because starting a list closes a table and
    // the reverse. Calling this with nothing open adds nothing.
    auto closeBlocks = [&] {
        if (inList) html += "</ul>";
        if (inTable) html += "</table>";
        inList = inTable = false;
    };
    for (const QString& raw : lines) {
        // Trimming lets indented marks count, but it also strips the space from a bare "- ", which
        // then becomes a paragraph holding just "-".
        const QString line = raw.trimmed();
        if (line.startsWith("- ")) {
            if (inTable) closeBlocks();
            if (!inList) html += "<ul style=\"margin-top: 2px;\">";
            inList = true;
            html += "<li>" + esc(line.mid(2)) + "</li>";
            continue;
        }
        if (line.startsWith("| ")) {
            if (inList) closeBlocks();
            if (!inTable) {
                html +=
                    "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" width=\"100%\" "
                    "style=\"border-color: #777; margin: 6px 0;\">";
                // Set only when a table opens and cleared after its first row. A blank line
                // between rows closes the table, so the next row starts a new one with its own
                // heading.
                tableHead = true;
            }
            inTable = true;
            html += "<tr>";
            // "| A | B" gives the cells "A" and "B"; a closing bar, as in "| A | B |", adds an
            // empty third one. The trailing &nbsp; keeps such a cell from having no content.
            for (const QString& cell : line.mid(2).split('|')) {
                const QString tag = tableHead ? "th" : "td";
                html += "<" + tag + (tableHead ? " style=\"background: #dfe6ef;\"" : "") + ">" +
                        esc(cell.trimmed()) + "&nbsp;</" + tag + ">";
            }
            html += "</tr>";
            tableHead = false;
            continue;
        }
        // Every line that is neither a list item nor a table row ends the open block, blank lines
        // included.
        closeBlocks();
        if (line.isEmpty()) continue;
        if (line.startsWith("## ")) {
            html += "<h3 style=\"color: #1d4f8c; margin-top: 12px;\">" + esc(line.mid(3)) + "</h3>";
        } else if (line.startsWith("# ")) {
            // Kept unescaped because it also becomes the PDF's title property, which is not HTML.
            // With several "# " lines the last one wins.
            title = line.mid(2);
            html += "<h1 style=\"color: #0f2a4d; text-align: center;\">" + esc(title) + "</h1>";
        } else if (line.startsWith("! ")) {
            html += "<p style=\"background: #f3f0e0; font-style: italic; font-size: 9pt;\">" +
                    esc(line.mid(2)) + "</p>";
        } else if (line.startsWith("= ")) {
            html += "<p style=\"margin: 7px 0;\">" + esc(line.mid(2)) + "</p>";
        } else {
            html += "<p style=\"text-align: justify;\">" + esc(line) + "</p>";
        }
    }
    closeBlocks();
    html += "</body></html>";

    const QString output = QString::fromLocal8Bit(argv[2]);
    if (output.endsWith(".png")) {
        // A preview of the first page, to look at the layout.
        QTextDocument doc;
        doc.setDefaultFont(QFont("DejaVu Sans", 10));
        doc.setHtml(html);
        // 595 x 842 is A4 in points, at 72 to the inch; the image uses one pixel per point.
        doc.setPageSize(QSizeF(595, 842));
        QImage image(595, 842, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        doc.drawContents(&painter, QRectF(0, 0, 595, 842));
        painter.end();
        return image.save(output) ? 0 : 1;
    }
    QPdfWriter writer(output);
    writer.setTitle(title);
    writer.setCreator("Focuvia");
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(18, 16, 18, 16), QPageLayout::Millimeter);
    writer.setResolution(300);
    QTextDocument doc;
    doc.setDefaultFont(QFont("DejaVu Sans", 10));
    doc.setHtml(html);
    // Read from the writer, so its page size, margins and resolution must be set before this. A4
    // less the margins is 174 x 265 mm, about 2055 x 3130 pixels at 300 dpi.
    doc.setPageSize(writer.pageLayout().paintRectPixels(writer.resolution()).size());
    doc.print(&writer);
    return 0;
}
