// The grid export dialog and its preview.
#include "ui/register/ExportDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace focuvia::regui {

using namespace focuvia::reg;

// Gathers the export choices in a dialog and carries the export out in one of three ways.
// exportGrid shows the dialog and, once it is accepted, has gridFor build the grid from the
// header, footer and date chosen, then hands it to runExport. That function copies to the
// clipboard, opens showPreview or writes a file picked through the Operator. Clipboard copies and
// successful file writes reach the logger; previews do not.
ExportDialog::ExportDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("ExportDialog");
    setWindowTitle("Export Grila");
    format_ = new QComboBox(this);
    format_->setObjectName("Format");
    // The enum value travels as item data, so format() reads the choice back whatever the order or
    // wording of the list.
    for (const ExportFormatInfo& i : exportFormats()) format_->addItem(QString::fromLatin1(i.name), int(i.format));
    format_->setCurrentIndex(format_->findData(int(ExportFormat::Excel)));
    toFile_ = new QRadioButton("Export &in fisier", this);
    toFile_->setObjectName("ToFile");
    toFile_->setChecked(true);
    // Both radio buttons have the same parent, so Qt makes them exclusive and toFile() alone tells
    // which one is chosen.
    viewOnly_ = new QRadioButton("&Numai vizualizare", this);
    viewOnly_->setObjectName("ViewOnly");
    header_ = new QLineEdit(this);
    header_->setObjectName("Header");
    header_->setText("Lista Cereri");
    header_->setMinimumWidth(320);
    footer_ = new QLineEdit(this);
    footer_->setObjectName("Footer");
    withDate_ = new QCheckBox("Creat la", this);
    withDate_->setObjectName("WithDate");
    withDate_->setChecked(true);
    date_ = new QDateEdit(QDate::currentDate(), this);
    date_->setObjectName("CreatedAt");
    date_->setDisplayFormat("dd.MM.yyyy");
    date_->setCalendarPopup(true);
    export_ = new QPushButton("&Export", this);
    export_->setObjectName("Export");
    export_->setDefault(true);
    cancel_ = new QPushButton("&Renunt", this);
    cancel_->setObjectName("Renunt");

    auto* form = new QFormLayout;
    form->addRow("Formatul e&xportat:", format_);
    auto* where = new QHBoxLayout;
    where->addWidget(toFile_);
    where->addWidget(viewOnly_);
    form->addRow(QString(), where);
    form->addRow("Antet", header_);
    form->addRow("Subsol", footer_);
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(withDate_);
    dateRow->addWidget(date_);
    dateRow->addStretch();
    form->addRow(QString(), dateRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(export_);
    buttons->addWidget(cancel_);
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addLayout(buttons);
    connect(export_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // The clipboard involves neither a file nor a preview, so the pair is greyed out but keeps its
    // tick for when another format is picked. Connecting after the initial setCurrentIndex is
    // harmless, because Excel leaves both enabled anyway.
    connect(format_, &QComboBox::currentIndexChanged, this, [this] {
        const bool clipboard = format() == ExportFormat::Clipboard;
        toFile_->setEnabled(!clipboard);
        viewOnly_->setEnabled(!clipboard);
    });
}

ExportFormat ExportDialog::format() const { return ExportFormat(format_->currentData().toInt()); }

static void showPreview(QWidget* parent, ExportFormat format, const GridData& grid) {
    QDialog view(parent);
    view.setWindowTitle("Export Grila - " + QString::fromLatin1(formatInfo(format).name));
    view.resize(1200, 640);
    auto* layout = new QVBoxLayout(&view);
    // These four formats are all previewed through the same HTML rendering of the grid, not
    // through the bytes a file would hold; the others are shown as plain text.
    const bool rich = format == ExportFormat::Html || format == ExportFormat::Excel || format == ExportFormat::Word ||
                      format == ExportFormat::Rtf;
    if (rich) {
        auto* b = new QTextBrowser(&view);
        b->setObjectName("Preview");
        b->setHtml(QString::fromUtf8(exportHtml(grid)));
        layout->addWidget(b);
    } else {
        auto* t = new QPlainTextEdit(&view);
        t->setObjectName("Preview");
        t->setReadOnly(true);
        t->setLineWrapMode(QPlainTextEdit::NoWrap);
        QFont mono("Monospace");
        mono.setStyleHint(QFont::TypeWriter);
        t->setFont(mono);
        QByteArray bytes = format == ExportFormat::Text ? exportText(grid) : exportBytes(format, grid);
        // The three-byte UTF-8 byte order mark is a marker for files, not text to show.
        if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
        t->setPlainText(QString::fromUtf8(bytes));
        layout->addWidget(t);
    }
    view.exec();
}

// Clipboard is tested first, so toFile has no effect for it. An empty result does not mean
// failure: it also follows a clipboard copy, a preview or a cancelled file choice.
QString runExport(QWidget* parent, Operator& op, ExportFormat format, bool toFile, const GridData& grid,
                  const ExportLogger& log) {
    if (format == ExportFormat::Clipboard) {
        // The clipboard takes ownership of mime, so it is not deleted here. Text and HTML are both
        // offered, and the program pasted into takes the form it supports.
        auto* mime = new QMimeData;
        mime->setText(clipboardText(grid));
        mime->setHtml(QString::fromUtf8(exportHtml(grid)));
        QApplication::clipboard()->setMimeData(mime);
        if (log) log(format, grid, "Clipboard");
        op.message("Informatie", "Tabelul a fost copiat in Clipboard!", BtnOK, KindInfo);
        return {};
    }
    if (!toFile) {
        showPreview(parent, format, grid);
        return {};
    }
    const ExportFormatInfo& info = formatInfo(format);
    // The extension must include its dot: ".csv" would give the filter part "(*.csv)" and the
    // suggested name "Cereri.csv".
    const QString filter = QString::fromLatin1(info.fileType) + " (*" + info.extension + ")";
    const QString path = op.pickSaveFile("Export Grila", filter, QDir::homePath() + "/Cereri" + info.extension);
    if (path.isEmpty()) return {};
    op.setProgressText("Prelucrez...");
    // The write is one call, so the progress has a single step; it is hidden before any error
    // message appears.
    op.setProgressMaximum(1);
    op.progressShow();
    QString error;
    const bool ok = writeExport(format, grid, path, &error);
    op.progressStep();
    op.progressHide();
    if (!ok) {
        op.message("Eroare", error, BtnOK, KindError);
        return {};
    }
    if (log) log(format, grid, path);
    return path;
}

void exportGrid(QWidget* parent, Operator& op,
                const std::function<GridData(const QString&, const QString&, const QDate&)>& gridFor,
                const ExportLogger& log) {
    // gridFor runs only after acceptance, so cancelling builds no grid. With the date box unticked
    // it receives a null QDate.
    ExportDialog dlg(parent);
    if (dlg.exec() != QDialog::Accepted) return;
    runExport(parent, op, dlg.format(), dlg.toFile(), gridFor(dlg.header(), dlg.footer(), dlg.createdAt()), log);
}

}  // namespace focuvia::regui
