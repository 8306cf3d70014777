// The operator's walk-through, offscreen in the real windows: a new application approved
// from start to end. Start-up, authentication, the working month, the register, a new
// application with two members and the wood supplement, its disposition numbered and
// listed, the payment statement, the AJPIS package and the backup at closing. A picture of
// every window goes to FOCUVIA_SCREENSHOTS (default: <build>/tests/walkthrough).
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "applications/fields/Cnp.h"
#include "core/Settings.h"
#include "safety/admin/Administration.h"
#include "safety/admin/Password.h"
#include "safety/backup/Backup.h"
#include "services/startup/Startup.h"
#include "storage/sql/Database.h"
#include "support/FakeOperator.h"
#include "support/ModalAnswer.h"
#include "support/Programs.h"
#include "ui/Actions.h"
#include "ui/AppContext.h"
#include "ui/documents/DocumentDialogs.h"
#include "ui/fields/CnpEdit.h"
#include "ui/fields/NumericF.h"
#include "ui/periods/MonthWindow.h"
#include "ui/register/ApplicationEditorDialog.h"
#include "ui/register/RegisterDialogs.h"
#include "ui/register/RegisterWindow.h"
#include "ui/reports/PerSelectDialog.h"
#include "ui/reports/StatementSelectDialog.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/PasswordDialogs.h"

using namespace focuvia;
using namespace focuvia::test;

namespace {

QString shotsFolder() {
    const QString dir = qEnvironmentVariable("FOCUVIA_SCREENSHOTS", buildFolder() + "/tests/walkthrough");
    QDir().mkpath(dir);
    return dir;
}

void shot(QWidget* w, const QString& name) {
    QApplication::processEvents();
    EXPECT_TRUE(w->grab().save(shotsFolder() + "/" + name + ".png")) << name.toStdString();
}

QPushButton* buttonByText(QWidget* parent, const QString& text) {
    for (QPushButton* b : parent->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// Picks folder in the folder dialog: its full path typed into the name field, as an
// operator would, so the answer does not hang on what the dialog has listed or focused yet.
std::unique_ptr<ModalAnswer<QFileDialog>> pickFolderIn(const QString& folder) {
    return answerModal<QFileDialog>([folder](QFileDialog* d) {
        d->setDirectory(QFileInfo(folder).absolutePath());
        auto* name = d->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(QFileInfo(folder).absoluteFilePath());
        ASSERT_EQ(d->selectedFiles(), QStringList{QFileInfo(folder).absoluteFilePath()});
        static_cast<QDialog*>(d)->done(QDialog::Accepted);
    });
}

QString cnpOf(const QString& twelve) { return twelve + QString::number(fields::cnpControlDigit(twelve)); }

TEST(WalkThrough, NewApplicationFromStartToBackup) {
    QTemporaryDir root;
    FakeOperator op;
    // Start: the start-up's data steps make the data folder and its models.
    startup::StartupEnvironment env;
    env.programFolder = root.path() + "/prog";
    env.machineSettingsFolders = {root.path() + "/etc"};
    env.homeFolder = root.path() + "/home";
    env.dataHome = root.path() + "/share";
    env.operatorText = "GHISEU1 - ana";
    env.startProcess = [](const QString&, const QStringList&, const QString&) { return true; };
    Workplace w;
    admin::AdministrationValues admin;
    startup::StartupView view;
    ASSERT_EQ(startup::runStartup(env, w, admin, op, view).outcome, startup::Outcome::ShowMainWindow);
    Database db;
    Settings settings(w);
    settings.write("INIT", "WIN", admin::hashAdminPassword("Primaria2024"));
    settings.write("SETARI", "JUDET", "VASLUI");
    settings.write("SETARI", "CODJUD", "37");
    settings.write("SETARI", "PRIMARIA", "BÂRLAD");
    settings.write("SETARI", "SIRUES", "4267117");
    admin::loadAdministrationSettings(settings, admin, env.homeFolder);
    AppContext ctx{w, db, settings, op};
    actions::registerAll();
    ui::MainWindow main(ctx, admin);
    main.show();
    shot(&main, "01-fereastra-principala");

    // Authenticate: "Administrare" asks for the password and unlocks the bar.
    auto password = answerModal<ui::AdminPasswordDialog>([](ui::AdminPasswordDialog* d) {
        shot(d, "02-autentificare");
        QTest::keyClicks(d->field(), "Primaria2024");
        d->verifyButton()->click();
    });
    main.pressAdministration();
    EXPECT_TRUE(password->answered());
    ASSERT_TRUE(main.isUnlocked()) << op.lastText().toStdString();
    shot(&main, "03-deblocat");

    // The working month: "Perioada", a new month, "Salveaza".
    {
        MonthWindow months(ctx, &main);
        months.askNewMonth = [] { return QString("11.2024"); };
        months.show();
        months.addButton()->click();
        shot(&months, "04-perioada");
        months.saveButton()->click();
    }
    ASSERT_EQ(settings.read("VARIABILE", "LUNA_LUCRU"), "11.2024");

    // The register, and a new application with two members and the wood supplement.
    regui::RegisterWindow reg(ctx);
    reg.resize(1280, 720);
    reg.show();
    shot(&reg, "05-registru-gol");
    const QString cnp = cnpOf("285031504001");
    auto addMember = [](const QString& name, const QString& code, int quality) {
        return answerModal<regui::MemberDialog>([=](regui::MemberDialog* m) {
            m->titular->setText(name);  // the key simulator types no letters beyond ASCII
            QTest::keyClicks(m->cnp, code);
            m->calitate->setCurrentIndex(quality);
            shot(m, "07-membru");
            m->memoreaza->click();
        });
    };
    auto editor = answerModal<regui::ApplicationEditorDialog>([&](regui::ApplicationEditorDialog* e) {
        QTest::keyClicks(e->cnpSol, cnp);
        QTest::keyClicks(e->subSemn, "stefanescu ");
        e->subSemn->insert("MĂRIA");
        e->titE->setText(e->subSemn->text());
        e->localit->setCurrentText("BÂRLAD");
        e->nrMembri->setText("2");
        e->venitTotal->setText("600");
        e->furnizor->setCurrentText("ENEL ENERGIE");
        e->codClient->setText("12345");
        e->anulDec->setText("2024");
        e->nrCere->setText("1");
        shot(e, "06-cerere-noua");
        {
            auto member = addMember("ŞTEFĂNESCU MĂRIA", cnp, 0);
            e->adaugaMembru->click();
            EXPECT_TRUE(member->answered());
        }
        {
            auto member = addMember("ŞTEFĂNESCU ION", cnpOf("180010122114"), 3);
            e->adaugaMembru->click();
            EXPECT_TRUE(member->answered());
        }
        op.answers.push_back(ResultDa);
        e->supLemne->click();
        shot(e, "08-cerere-completa");
        e->memoreaza->click();
    });
    reg.adauga->click();
    EXPECT_TRUE(editor->answered());
    ASSERT_EQ(reg.total->text(), "1") << op.lastHint().toStdString() << " / " << op.lastText().toStdString();
    shot(&reg, "09-registru-cu-cererea");
    const ResultSet saved = db.query("SELECT NRCRT, SUBSEMN, NR_MEMBRI, SUMAL, STATUT FROM " +
                                     Database::table(w.table("Cereri")));
    ASSERT_EQ(saved.rowCount(), 1);
    EXPECT_EQ(saved.text(0, "SUBSEMN"), "STEFANESCU MĂRIA");
    EXPECT_EQ(saved.text(0, "STATUT"), "APROBAT");
    EXPECT_GT(saved.number(0, "SUMAL"), 0);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + Database::table(w.table("Oameni")) + " WHERE NRCRT=?",
                        {saved.value(0, "NRCRT")}).toInt(), 2);

    // "&Numeroteaza dispozitiile" over application 1, disposition 1.
    auto numbering = answerModal<docui::NumberingDialog>([](docui::NumberingDialog* d) {
        for (const char* name : {"NumericEdit1", "NumericEdit2", "NumericEdit3"}) {
            auto* field = d->findChild<QLineEdit*>(name);
            ASSERT_NE(field, nullptr) << name;
            field->setText("1");
        }
        shot(d, "10-numerotare");
        buttonByText(d, "&Numeroteaza")->click();
    });
    reg.numeroteaza->click();
    EXPECT_TRUE(numbering->answered());
    EXPECT_EQ(db.scalar("SELECT NR_DISP FROM " + Database::table(w.table("Cereri"))).toString(), "1");

    // The separate disposition of the application, handed to the word processor.
    auto separate = answerModal<docui::SeparateDialog>([](docui::SeparateDialog* d) {
        shot(d, "11-dispozitii");
        buttonByText(d, "&Listeaza")->click();
    });
    const size_t openedBefore = size_t(op.opened.size());
    actions::runAction(actions::kDispositionsSeparate, ctx, {{"kind", "Stabilire"}});
    EXPECT_TRUE(separate->answered());
    ASSERT_GT(size_t(op.opened.size()), openedBefore) << op.lastText().toStdString();
    EXPECT_TRUE(op.opened.back().endsWith(".rtf"));
    EXPECT_TRUE(QFile::exists(op.opened.back()));

    // The payment statement.
    auto statement = answerModal<QDialog>([](QDialog* d) {
        auto* s = qobject_cast<StatementSelectDialog*>(d);
        ASSERT_NE(s, nullptr) << d->metaObject()->className();
        shot(s, "12-situatie-plati");
        s->chooseButton()->click();
    });
    reg.situatiePlati->click();
    EXPECT_TRUE(statement->answered());
    ASSERT_GT(size_t(op.opened.size()), openedBefore + 1) << op.lastText().toStdString();
    EXPECT_TRUE(op.opened.back().endsWith(".xlsx")) << op.opened.back().toStdString();
    reg.close();

    // "Raport AJPIS" for the heating season, into a folder of the operator's choice.
    const QString reports = root.path() + "/rapoarte";
    QDir().mkpath(reports);
    auto folderPick = pickFolderIn(reports);
    auto period = answerModal<QDialog>([reports](QDialog* d) {
        auto* p = qobject_cast<PerSelectDialog*>(d);
        ASSERT_NE(p, nullptr) << d->metaObject()->className();
        p->from()->setDate(QDate(2024, 11, 1));
        p->to()->setDate(QDate(2025, 3, 31));
        shot(p, "13-perioada-ajpis");
        p->chooseButton()->click();
    });
    op.answers.insert(op.answers.end(), {ResultDa, ResultDa, ResultDa});
    actions::runAction(actions::kReportAjpis, ctx);
    EXPECT_TRUE(period->answered());
    EXPECT_TRUE(folderPick->answered());
    QStringList made;
    for (const QFileInfo& fi : QDir(reports).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
        made << fi.fileName();
    EXPECT_FALSE(made.isEmpty()) << op.lastText().toStdString();

    // At closing the program offers the backup into the automatic-save folder (and not to
    // the remote server: the unanswered question is a Nu).
    // (On Windows the folder is on the first data drive, which other tests use as well:
    // the closing adds one archive to what is there.)
    const QString folder = backup::AutomaticSaveFolder(settings);
    const QStringList before = QDir(folder).entryList({"*.VX3", "*.vx3"}, QDir::Files);
    op.answers.clear();
    op.answers.push_back(ResultDa);
    main.close();
    ASSERT_NE(main.saveChoice(), startup::SaveChoice::None) << op.lastText().toStdString();
    actions::runAction(actions::kSaveAtClosing, ctx, {{"intoArchive", false}});
    QStringList archives = QDir(folder).entryList({"*.VX3", "*.vx3"}, QDir::Files);
    ASSERT_EQ(archives.size(), before.size() + 1) << folder.toStdString() << " " << op.lastText().toStdString();
}

}  // namespace
