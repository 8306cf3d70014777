// "E&xporta tabel": the register's grid written as displayed (visible columns with their
// titles, rows in the displayed order and filter) to one of the standard formats, with a
// header line, a footer line and the export date ("Creat la").
#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace focuvia {
class Database;
struct Workplace;
}

namespace focuvia::reg {

enum class ExportFormat { Html, Excel, Word, Text, Csv, Tab, Rtf, Dif, Sylk, Clipboard };

struct ExportFormatInfo {
    ExportFormat format;
    const char* name;       // shown in "Formatul e&xportat:"
    const char* fileType;   // the save dialog's file-type name
    const char* extension;  // with its dot; empty for the clipboard
};
// In the order of the dialog's list; Excel is the default.
const QList<ExportFormatInfo>& exportFormats();
const ExportFormatInfo& formatInfo(ExportFormat f);

struct GridData {
    QStringList bands;            // band title above each column ("" when none)
    QStringList titles;           // column titles
    QList<bool> numeric;          // right-aligned numeric columns
    QList<QStringList> rows;      // cell texts as displayed
    QString header;               // line above the table ("" = none)
    QString footer;               // line below the table ("" = none)
    QDate createdAt;              // "Creat la" date (invalid = none)
};

// "Creat la dd.MM.yyyy", or empty when the date is not set.
QString createdLine(const GridData& g);

QByteArray exportHtml(const GridData& g);
QByteArray exportXlsx(const GridData& g);   // Office Open XML workbook
QByteArray exportDocx(const GridData& g);   // Office Open XML document
QByteArray exportText(const GridData& g);   // columns padded to their width, UTF-8
QByteArray exportCsv(const GridData& g);    // RFC 4180, UTF-8 with BOM
QByteArray exportTab(const GridData& g);    // tab-separated, UTF-8 with BOM
QByteArray exportRtf(const GridData& g);    // Windows-1250 RTF table
QByteArray exportDif(const GridData& g);    // Data Interchange Format
QByteArray exportSylk(const GridData& g);   // SYLK
QString clipboardText(const GridData& g);   // tab-separated text for the clipboard

// The bytes of a file export (not the clipboard).
QByteArray exportBytes(ExportFormat f, const GridData& g);
// Writes the export to path through a temporary file renamed into place; false with the
// reason in error when it cannot.
bool writeExport(ExportFormat f, const GridData& g, const QString& path, QString* error);
// The same, and once written the change-log entry of the export: the month shown, the
// rows (applications) written and the file.
bool writeExport(Database& db, const Workplace& w, const QString& monthText, ExportFormat f, const GridData& g,
                 const QString& path, QString* error);
// The change-log entry of an export of the grid to destination (a file, or "Clipboard").
void logGridExport(Database& db, const Workplace& w, const QString& monthText, ExportFormat f, const GridData& g,
                   const QString& destination);

}  // namespace focuvia::reg
