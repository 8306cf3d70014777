// "Istoric modificari date": the change log, newest entry selected.
#pragma once

#include "ui/AppContext.h"

#include <QDialog>

class QTableWidget;

namespace focuvia::ui {

class HistoryWindow : public QDialog {
    Q_OBJECT
public:
    HistoryWindow(AppContext& ctx, QWidget* parent = nullptr);
    QTableWidget* grid() const { return grid_; }

private:
    QTableWidget* grid_;
};

}  // namespace focuvia::ui
