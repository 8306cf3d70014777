// "E&xporta tabel": the format dialog ("Export Grila") and the view-only preview.
#pragma once

#include "applications/register/GridExport.h"
#include "core/Operator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace focuvia::regui {

class ExportDialog : public QDialog {
    Q_OBJECT
public:
    explicit ExportDialog(QWidget* parent = nullptr);

    reg::ExportFormat format() const;
    bool toFile() const { return toFile_->isChecked(); }
    QString header() const { return header_->text(); }
    QString footer() const { return footer_->text(); }
    QDate createdAt() const { return withDate_->isChecked() ? date_->date() : QDate(); }

    QComboBox* formatList() const { return format_; }
    QRadioButton* toFileButton() const { return toFile_; }
    QRadioButton* viewOnlyButton() const { return viewOnly_; }
    QPushButton* exportButton() const { return export_; }

private:
    QComboBox* format_;
    QRadioButton* toFile_;
    QRadioButton* viewOnly_;
    QLineEdit* header_;
    QLineEdit* footer_;
    QCheckBox* withDate_;
    QDateEdit* date_;
    QPushButton* export_;
    QPushButton* cancel_;
};

// Runs the dialog and carries out the export of grid (file, preview or clipboard).
// gridFor builds the grid with the header, footer and date chosen.
// With log (when given), the export written to a file or the clipboard is recorded in the
// change log: log(format, grid, destination).
using ExportLogger = std::function<void(reg::ExportFormat, const reg::GridData&, const QString& destination)>;
void exportGrid(QWidget* parent, Operator& op,
                const std::function<reg::GridData(const QString&, const QString&, const QDate&)>& gridFor,
                const ExportLogger& log = {});

// Carries out one export without the dialog: to a file chosen through op, to the
// clipboard, or into a preview window. Returns the file written, if any.
QString runExport(QWidget* parent, Operator& op, reg::ExportFormat format, bool toFile, const reg::GridData& grid,
                  const ExportLogger& log = {});

}  // namespace focuvia::regui
