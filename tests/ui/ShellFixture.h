// A program context on temporary folders for the shell's widget tests: tables, settings,
// the scripted operator and the administration values.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include "core/Settings.h"
#include "safety/admin/Administration.h"
#include "storage/Tables.h"
#include "storage/sql/Database.h"
#include "support/FakeOperator.h"
#include "support/TestFolders.h"
#include "ui/AppContext.h"

namespace focuvia::test {

class ShellFixture : public ::testing::Test {
protected:
    TestFolders folders;
    Database db;
    Settings settings{folders.workplace()};
    FakeOperator op;
    admin::AdministrationValues admin;
    AppContext ctx{folders.workplace(), db, settings, op};

    void SetUp() override {
        CreateMissingTables(db, folders.workplace());
        admin::loadAdministrationSettings(settings, admin, folders.path("home"));
    }
    static void pump() { QApplication::processEvents(); }
};

}  // namespace focuvia::test
