// What a working window needs from the running program: folders, the data folder's
// database, the settings, the operator, and the main window as parent.
#pragma once

#include "core/Operator.h"
#include "core/Settings.h"
#include "core/Workplace.h"
#include "storage/sql/Database.h"

#include <QString>
#include <QWidget>
#include <functional>

namespace focuvia {

struct AppContext {
    Workplace& workplace;
    Database& db;
    Settings& settings;
    Operator& op;
    QWidget* mainWindow = nullptr;
    // The main window's "Luna in lucru" text; the month window calls it when the working
    // month changes.
    std::function<void(const QString& monthText)> workingMonthChanged;
};

}  // namespace focuvia
