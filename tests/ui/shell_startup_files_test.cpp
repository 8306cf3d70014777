// The start-up with the embedded files linked in: an empty data folder gets every model
// once, a deleted model comes back, an edited one is never overwritten; the legislation
// texts open as PDF scratch files.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "core/Embedded.h"
#include "services/startup/Startup.h"
#include "support/FakeOperator.h"
#include "support/TestFolders.h"

using namespace focuvia;
using namespace focuvia::startup;
using focuvia::test::FakeOperator;

namespace {

// Runs the start-up on a temporary folder and looks at what it leaves on disk. The folder, the
// workplace and the administration values live in the fixture, so a second start() in the same
// test meets the files of the first; this is how the rule of writing only what is missing gets
// checked. The paths set in the environment lie under root, and startProcess is a stub that
// reports success. The last two tests call the file helpers directly, without a start-up.
class StartupFilesTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    FakeOperator op;
    StartupView view;
    Workplace w;
    admin::AdministrationValues admin;
    StartupResult start() {
        StartupEnvironment e;
        e.programFolder = root.path() + "/prog";
        e.machineSettingsFolders = {root.path() + "/etc"};
        e.homeFolder = root.path() + "/home";
        e.dataHome = root.path() + "/share";
        e.startProcess = [](const QString&, const QStringList&, const QString&) { return true; };
        return runStartup(e, w, admin, op, view);
    }
};

TEST_F(StartupFilesTest, ModelsOnceThenOnlyWhatIsMissing) {
    const QStringList models = embeddedModels();
    // An empty list would let the loop below pass without checking anything, and first() and
    // last() need an element.
    ASSERT_FALSE(models.isEmpty());
    const StartupResult first = start();
    ASSERT_EQ(first.outcome, Outcome::ShowMainWindow) << first.error.toStdString();
    // runStartup fills in w, so its paths can be used only after start().
    for (const QString& m : models) EXPECT_TRUE(QFileInfo::exists(w.dataFile(m))) << m.toStdString();
    EXPECT_TRUE(QFileInfo::exists(w.programFolder + "/ico1.svg"));
    EXPECT_EQ(first.created.size(), 3);

    const QString removed = w.dataFile(models.contains("Referat.rtf") ? "Referat.rtf" : models.first());
    // Has to be another model than the removed one, since one file is deleted and the other
    // changed.
    const QString edited = w.dataFile(models.last());
    QFile::remove(removed);
    ASSERT_TRUE(test::writeFile(edited, "edited by the office"));
    const StartupResult second = start();
    EXPECT_TRUE(second.created.isEmpty());
    // The restored model is the only path in the list, so the edited one was not written again.
    // Restored files are reported in written, not in created.
    EXPECT_EQ(second.written, QStringList({removed}));
    EXPECT_EQ(test::readFile(edited), "edited by the office");

    QFile embedded(modelResource(QFileInfo(removed).fileName()));
    ASSERT_TRUE(embedded.open(QIODevice::ReadOnly));
    EXPECT_EQ(test::readFile(removed), embedded.readAll());
}

TEST_F(StartupFilesTest, LegislationOpensAsPdf) {
    ASSERT_EQ(start().outcome, Outcome::ShowMainWindow);
    for (Legislation which : {Legislation::Law226, Legislation::Norms1073, Legislation::ApplicationForm}) {
        const QString file = showLegislation(which, w, op);
        ASSERT_FALSE(file.isEmpty()) << legislationTitle(which).toStdString();
        EXPECT_TRUE(QFileInfo(file).fileName().startsWith("Lege"));
        // A PDF file begins with this signature, so the content is checked and not just the name.
        EXPECT_TRUE(test::readFile(file).startsWith("%PDF"));
        // The path returned is the same one the operator was asked to open.
        EXPECT_EQ(op.opened.last(), file);
    }
    EXPECT_EQ(op.opened.size(), 3);
    EXPECT_TRUE(op.messages.empty());
}

TEST(ArchiveType, WrittenOnceAndLeftAlone) {
    QTemporaryDir dir;
    ASSERT_TRUE(registerArchiveType("/opt/focuvia/focuvia", "/opt/focuvia/ico1.svg", dir.path()));
    const QString mime = dir.path() + "/mime/packages/focuvia-vx3.xml";
    const QString desktop = dir.path() + "/applications/focuvia.desktop";
    EXPECT_TRUE(test::readFile(mime).contains("pattern=\"*.vx3\""));
    EXPECT_TRUE(test::readFile(desktop).contains("Exec=\"/opt/focuvia/focuvia\" %f"));
    EXPECT_TRUE(test::readFile(desktop).contains("MimeType=application/x-focuvia-vx3;"));
    // An existing registration, even one naming another program folder, stays.
    ASSERT_TRUE(test::writeFile(desktop, "[Desktop Entry]\nExec=/elsewhere/focuvia %f\n"));
    // An existing file counts as success: the call returns true although it leaves the
    // registration as it was.
    ASSERT_TRUE(registerArchiveType("/opt/focuvia/focuvia", "/opt/focuvia/ico1.svg", dir.path()));
    EXPECT_EQ(test::readFile(desktop), "[Desktop Entry]\nExec=/elsewhere/focuvia %f\n");
}

TEST(ExtractResourceTest, WritesBytesAndRefusesWhatIsMissing) {
    QTemporaryDir dir;
    const QString target = dir.path() + "/icon.svg";
    // An older file stands at the target to show that extractResource overwrites, unlike the
    // start-up, which keeps a model that is already there.
    test::writeFile(target, "old");
    EXPECT_TRUE(extractResource(":/files/icons/archive.svg", target));
    EXPECT_TRUE(test::readFile(target).contains("<svg"));
    EXPECT_FALSE(extractResource(":/files/models/NuExista.rtf", dir.path() + "/x.rtf"));
    // A resource that is not found must leave no empty file behind.
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/x.rtf"));
    // The function does not create folders, so the target's folder has to exist before the call.
    EXPECT_FALSE(extractResource(":/files/icons/archive.svg", dir.path() + "/missing/folder/x.svg"));
}

}  // namespace
