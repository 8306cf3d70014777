// The register's windows driven as an operator does, offscreen: the editor (a returning
// applicant, a duplicate number, a rejection without a reason, a household over the limit),
// the member and supplement dialogs, the number-of-months dialog, and the register window.
#include "applications/register_fixture.h"
#include "documents/Dispositions.h"
#include "documents/Forms.h"
#include "storage/Counters.h"
#include "ui/Actions.h"
#include "ui/fields/CnpEdit.h"
#include "ui/fields/NumericF.h"
#include "ui/register/ApplicationEditorDialog.h"
#include "ui/register/ExportDialog.h"
#include "ui/register/RegisterDialogs.h"
#include "ui/register/RegisterWindow.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

using namespace focuvia;
using namespace focuvia::reg;
using namespace focuvia::regui;
using namespace focuvia::test;

namespace {

const QString kOld = cnp12("180010122114");
const QString kNew = cnp12("285031504001");

class EditorUi : public ::testing::Test {
protected:
    RegisterData d;
    EditorMemory memory;
    ApplicationEditorDialog dlg{d.env, memory};

    void typeValidNew() {
        dlg.prepareNew();
        QTest::keyClicks(dlg.cnpSol, kNew);
        QTest::keyClicks(dlg.subSemn, "ionescu maria");
        dlg.localit->setCurrentText("BACAU");
        dlg.nrMembri->setText("2");
        dlg.venitTotal->setText("600");
        dlg.furnizor->setCurrentText("ENEL ENERGIE");
        dlg.codClient->setText("12345");
        dlg.anulDec->setText("2023");
        dlg.nrCere->setText("40");
    }
};

TEST_F(EditorUi, ReturningApplicantPrefillsAsTheCodeIsTyped) {
    d.store(5, d.key() - 3, "POPESCU ION", kOld, 7);
    d.member(50, 5, "POPESCU ION", kOld, 400);
    dlg.prepareNew();
    EXPECT_EQ(dlg.windowTitle(), "Adaugare Cerere");
    EXPECT_TRUE(dlg.cuAjut->isChecked());
    EXPECT_FALSE(dlg.motivC->isVisibleTo(&dlg));
    QTest::keyClicks(dlg.cnpSol, kOld);
    EXPECT_EQ(dlg.cnpSol->text(), kOld);
    EXPECT_EQ(dlg.subSemn->text(), "POPESCU ION");
    EXPECT_EQ(dlg.titE->text(), "POPESCU ION");
    EXPECT_EQ(dlg.cnpE->text(), kOld);
    EXPECT_EQ(dlg.localit->currentText(), "BACAU");
    EXPECT_EQ(dlg.furnizor->currentText(), "ENEL ENERGIE");
    EXPECT_EQ(dlg.nrCere->text(), "7");
    EXPECT_EQ(dlg.memberList->rowCount(), 1);
    EXPECT_EQ(d.op.lastHint(), "A mai depus cererea nr.7 / 15.08.2023.");
    EXPECT_EQ(d.op.hints.back().field, "CNPSol");
}

TEST_F(EditorUi, NameTypedInCapitalsAndCopiedToTheHolder) {
    dlg.prepareNew();
    QTest::keyClicks(dlg.subSemn, "pop ion");
    EXPECT_EQ(dlg.subSemn->text(), "POP ION");
    EXPECT_EQ(dlg.titE->text(), "POP ION");
}

TEST_F(EditorUi, DuplicateNumberIsRefusedAndTheEditorStaysOpen) {
    d.store(3, d.key(), "ALTUL ION", cnp12("180010122115"), 40);
    typeValidNew();
    dlg.show();
    dlg.memoreaza->click();
    EXPECT_EQ(d.op.lastHint(), "Mai exista acest numar de cerere in luna aceasta!");
    EXPECT_EQ(d.op.hints.back().field, "Nr_Cere");
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(dlg.editor().accepted());
    dlg.nrCere->setText("41");
    dlg.memoreaza->click();
    EXPECT_TRUE(dlg.editor().accepted());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(d.settings.read("CONSTANTE", "PerI"), "5");  // written when it closed
}

TEST_F(EditorUi, RejectedNeedsAReasonThatJoinsTheList) {
    typeValidNew();
    dlg.statutD->setCurrentText("RESPINS");
    EXPECT_TRUE(dlg.motivC->isVisibleTo(&dlg));
    EXPECT_FALSE(dlg.cuModif->isVisibleTo(&dlg));
    dlg.memoreaza->click();
    EXPECT_EQ(d.op.lastHint(), "Nu ati scris motivul!");
    EXPECT_EQ(d.op.hints.back().field, "MotivC");
    dlg.motivC->setCurrentText("Nu are documente");
    dlg.memoreaza->click();
    ASSERT_TRUE(dlg.editor().accepted());
    EXPECT_TRUE(dlg.editor().reasons().contains("Nu are documente"));
    EXPECT_EQ(dlg.editor().record().cuantum, 0);
}

TEST_F(EditorUi, HouseholdOverTheLimitIsRefused) {
    typeValidNew();
    dlg.venitTotal->setText("3000");
    dlg.memoreaza->click();
    ASSERT_FALSE(d.op.messages.empty());
    EXPECT_EQ(d.op.messages.back().text, "\rCererea NU se incadreaza pentru ajutor!");
    EXPECT_EQ(d.op.lastHint(), "Cererea NU poate fi APROBATA!");
    EXPECT_FALSE(dlg.editor().accepted());
}

TEST_F(EditorUi, GasContractWithAUsedClientCodeAsksFirst) {
    d.store(5, d.key(), "VECIN ION", cnp12("180010122115"), 5);
    d.db.exec("UPDATE " + d.env.cereri() + " SET FURNG='ENGIE', CODCLG='G-77' WHERE NRCRT=5");
    typeValidNew();
    SupplementDialog& s = *dlg.supplementDialog();
    QTimer::singleShot(0, &s, [&] {
        EXPECT_TRUE(s.isVisible());
        EXPECT_EQ(s.titluC->text(), "Supliment Gaze");
        EXPECT_EQ(s.titular->text(), "IONESCU MARIA");  // the electricity holder
        EXPECT_FALSE(s.sterge->isEnabled());
        EXPECT_EQ(s.furnizor->count(), 1);  // the stored gas suppliers
        s.furnizor->setCurrentText("ENGIE");
        QTest::keyClicks(s.codClient, "g-77");
        EXPECT_EQ(s.codClient->text(), "G-77");
        s.pod->setText("P1");
        d.op.answers = {ResultNu};
        s.memoreaza->click();
        EXPECT_EQ(d.op.messages.back().title, "Verificare Coduri");
        EXPECT_TRUE(s.isVisible());
        EXPECT_TRUE(s.memoreaza->isEnabled());
        d.op.answers = {ResultDa};
        s.memoreaza->click();
        if (s.isVisible()) s.reject();
    });
    dlg.gasClicked();
    EXPECT_EQ(s.result(), SupplementResult::Saved);
    EXPECT_EQ(dlg.editor().form().gas.codcl, "G-77");
    EXPECT_EQ(dlg.sumaG->text(), "10 lei/luna");
}

TEST_F(EditorUi, MemberDialogRefusesAndPrefills) {
    d.store(3, d.key(), "ALTUL ION", cnp12("180010122115"), 12);
    d.member(30, 3, "ALTUL ION", cnp12("180010122115"), 0);
    MemberDialog& m = *dlg.memberDialog();
    m.prepare("Adauga membru", MemberInput{"POPESCU ION", kOld, "0", 0}, std::nullopt);
    EXPECT_EQ(m.windowTitle(), "Adauga membru");
    EXPECT_EQ(m.titular->text(), "POPESCU ION");
    m.cnp->setText(cnp12("180010122115"));
    m.memoreaza->click();
    EXPECT_EQ(d.op.lastHint(), "CNP existent la Membru, cererea nr.12/15.08.2023");
    EXPECT_FALSE(m.saved());
    m.cnp->setText(kOld);
    m.memoreaza->click();
    EXPECT_TRUE(m.saved());
    // "Goleste casutele" empties the prefill, and stays ticked for the next opening.
    m.goleste->setChecked(true);
    m.prepare("Adauga membru", MemberInput{"POPESCU ION", kOld, "0", 0}, std::nullopt);
    EXPECT_EQ(m.titular->text(), "");
    EXPECT_EQ(m.cnp->text(), "");
    EXPECT_TRUE(memory.golesteCasutele);
}

TEST_F(EditorUi, EnterMovesToTheNextFieldAndEscapeCloses) {
    dlg.prepareNew();
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    dlg.subSemn->setFocus();
    QTest::keyClick(dlg.subSemn, Qt::Key_Return);
    EXPECT_NE(QApplication::focusWidget(), dlg.subSemn);
    EXPECT_TRUE(dlg.isVisible());
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(dlg.editor().accepted());
}

// The editor's question after a change looks for the documents the forms produce.
TEST(RegisterUi, FormDocumentsAreNamedByTheRowIdentifier) {
    RegisterData d;
    EXPECT_EQ(applicationFormPath(d.w(), 8), docs::formPath(d.w(), docs::FormKind::Full, 8));
    EXPECT_EQ(applicationFormPath(d.w(), 8, true), docs::formPath(d.w(), docs::FormKind::Short, 8));
    EXPECT_TRUE(applicationFormPath(d.w(), 8).endsWith("/C8.rtf"));
}

TEST(RegisterUi, MonthsDialogRefusesSix) {
    FakeOperator op;
    MonthsDialog m(op);
    EXPECT_EQ(m.windowTitle(), "Modificare Nr.luni");
    m.nrLuniE->setText("6");
    QTest::keyClick(m.nrLuniE, Qt::Key_Return);  // Enter presses "&Modifica"
    EXPECT_EQ(op.lastHint(), "Numar de luni incorect!");
    EXPECT_FALSE(m.value());
    m.nrLuniE->setText("");
    m.modifica->click();
    EXPECT_EQ(m.value(), 0);
}

class RegisterUiTest : public ::testing::Test {
protected:
    RegisterData d;
    AppContext ctx{const_cast<Workplace&>(d.w()), d.db, d.settings, d.op, nullptr, {}};
};

TEST_F(RegisterUiTest, EmptyMonthDisablesRowButtons) {
    RegisterWindow w(ctx);
    EXPECT_EQ(w.windowTitle(), "Lista Cereri");
    EXPECT_EQ(w.total->text(), "0");
    for (QPushButton* b : {w.modifica, w.sterge, w.listeazaCerere, w.ancheteAdauga, w.ancheteSterge, w.ancheteArata})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    EXPECT_TRUE(w.adauga->isEnabled());
}

TEST_F(RegisterUiTest, SearchSortAndOtherSubsystems) {
    d.store(1, d.key(), "POPESCU ION", kOld, 3);
    d.store(2, d.key(), "APOPEI DAN", cnp12("180010122115"), 1, "APROBAT", 2, 100);
    d.store(3, d.key(), "POPA ANA", kNew, 2);
    RegisterWindow w(ctx);
    EXPECT_EQ(w.total->text(), "3");
    EXPECT_TRUE(w.modifica->isEnabled());
    QTest::keyClicks(w.search, "POP");
    EXPECT_EQ(w.total->text(), "2");
    w.search->clear();
    EXPECT_EQ(w.total->text(), "3");
    w.selectNrcrt(3);
    w.sortClicked(17);  // "Total ajutor"
    EXPECT_EQ(w.list().sortColumn(), "TOTAL");
    EXPECT_EQ(w.list().nrcrt(w.selectedRow()), 3);  // the selection is kept
    w.sortClicked(2);   // the computed month column is not sortable
    EXPECT_EQ(w.list().sortColumn(), "TOTAL");
    // A button whose operation is not registered says so.
    const size_t before = d.op.messages.size();
    if (!actions::hasAction(actions::kReferats)) {
        w.referate->click();
        EXPECT_EQ(d.op.messages.size(), before + 1);
        EXPECT_EQ(d.op.messages.back().text, "\rAceasta functie nu este inca disponibila.");
    }
    // The operations receive the selected application.
    QVariantMap seen;
    actions::registerAction("test.register.seen", [&](AppContext&, const QVariantMap& a) {
        seen = a;
        return QVariant(true);
    });
    w.runOther("test.register.seen", {}, true);
    EXPECT_EQ(seen.value("nrcrt").toLongLong(), 3);
}

// "Listeaza Dispozitii" opens one menu of the five listings; each runs its listing with
// the kind of the separate dispositions it stands for.
TEST_F(RegisterUiTest, DispositionsMenuHasTheFiveListings) {
    RegisterWindow w(ctx);
    ASSERT_NE(w.dispozitii->menu(), nullptr);
    QStringList texts;
    for (QAction* a : w.dispozitii->menu()->actions()) texts << a->text();
    EXPECT_EQ(texts, QStringList({"Dispozitie Unica de Stabilire", "Dispozitie de Stabilire Separata",
                                  "Dispozitie de Modificare", "Dispozitie de Incetare", "Dispozitie de Respingere"}));
    QStringList ran;
    actions::registerAction(actions::kDispositionSingle, [&](AppContext&, const QVariantMap&) {
        ran << "unica";
        return QVariant(true);
    });
    actions::registerAction(actions::kDispositionsSeparate, [&](AppContext&, const QVariantMap& a) {
        ran << a.value("kind").toString();
        return QVariant(true);
    });
    for (QAction* a : w.dispozitii->menu()->actions()) a->trigger();
    actions::registerDocumentActions();  // the real listings back for the other tests
    EXPECT_EQ(ran, QStringList({"unica", "APROBAT", "MODIFICAT", "INCETAT", "RESPINS"}));
    for (const char* kind : {"APROBAT", "MODIFICAT", "INCETAT", "RESPINS"}) {
        docs::DispositionKind k;
        EXPECT_TRUE(docs::parseDispositionKind(kind, k)) << kind;
    }
}

TEST_F(RegisterUiTest, DeleteFromTheWindowSelectsTheRowAbove) {
    d.store(1, d.key(), "ALBU", kOld, 1);
    d.store(2, d.key(), "BRAD", kNew, 2);
    d.store(3, d.key(), "CRAI", cnp12("180010122115"), 3);
    RegisterWindow w(ctx);
    w.selectRow(2);
    d.op.answers = {ResultDa};
    w.sterge->click();
    EXPECT_EQ(w.total->text(), "2");
    EXPECT_EQ(w.list().nrcrt(w.selectedRow()), 2);
}

// Screenshots for a look at the layout (FOCUVIA_SCREENSHOTS=folder).
TEST_F(RegisterUiTest, Screenshots) {
    const QString dir = qEnvironmentVariable("FOCUVIA_SCREENSHOTS");
    if (dir.isEmpty()) GTEST_SKIP() << "FOCUVIA_SCREENSHOTS not set";
    for (int i = 0; i < 30; ++i)
        d.store(i + 1, d.key(), QString("NUME%1 PRENUME").arg(i), cnp12(QString("1800101%1").arg(22100 + i)), i + 1);
    RegisterWindow w(ctx);
    w.resize(1366, 740);
    w.show();
    QTest::qWait(50);
    w.grab().save(dir + "/register.png");
    EditorMemory mem;
    ApplicationEditorDialog e(d.env, mem);
    e.prepareExisting(1);
    e.show();
    QTest::qWait(50);
    e.grab().save(dir + "/editor.png");
    e.statutD->setCurrentText("RESPINS");
    e.grab().save(dir + "/editor_rejected.png");
    e.memberDialog()->prepare("Adauga membru", MemberInput{"POPESCU ION", kOld, "0", 0}, std::nullopt);
    e.memberDialog()->show();
    QTest::qWait(50);
    e.memberDialog()->grab().save(dir + "/member.png");
    e.supplementDialog()->prepare(e.editor().supplementDialog('T'), 1);
    e.supplementDialog()->show();
    QTest::qWait(50);
    e.supplementDialog()->grab().save(dir + "/supplement.png");
    MonthsDialog m(d.op);
    m.show();
    QTest::qWait(50);
    m.grab().save(dir + "/months.png");
    ExportDialog x;
    x.show();
    QTest::qWait(50);
    x.grab().save(dir + "/export.png");
}

}  // namespace
