// "Istoric modificari date": the change log, newest entry selected.
#pragma once

#include <QDialog>

#include "ui/AppContext.h"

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
