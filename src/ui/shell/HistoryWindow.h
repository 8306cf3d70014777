// "Istoric modificari date": the change log, newest entry selected.
#pragma once

#include <QDialog>

#include "ui/AppContext.h"

class QComboBox;
class QTableWidget;

namespace focuvia::ui {

class HistoryWindow : public QDialog {
    Q_OBJECT
public:
    HistoryWindow(AppContext& ctx, QWidget* parent = nullptr);
    QTableWidget* grid() const { return grid_; }

private:
    // Shows the entries of one table of the change log: the current one or a year's archive.
    void load(const QString& table);

    AppContext& ctx_;
    QTableWidget* grid_;
    QComboBox* year_;
};

}  // namespace focuvia::ui
