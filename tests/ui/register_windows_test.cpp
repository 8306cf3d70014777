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
#include "support/ModalAnswer.h"
#include "support/ToolProcess.h"
#include "ui/register/ConflictDialog.h"
#include <QTableWidget>

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QSettings>
#include <QMenu>
#include <QTest>

using namespace focuvia;
using namespace focuvia::reg;
using namespace focuvia::regui;
using namespace focuvia::test;

namespace {

// Drives the register's editor, its smaller dialogs and the register window by clicks and key
// presses, and checks fields, hints, messages and stored rows. RegisterData supplies the database,
// the settings and a scripted operator whose answers are set before the click that asks for them.
// Editor tests work on the dialog directly, so they end at what it accepted. Register window tests
// also cover what is written afterwards, and there a modal dialog must have its answer registered
// before the click that opens it, because that click returns only when the dialog closes.
const QString kOld = cnp12("180010122114");
const QString kNew = cnp12("285031504001");

// Gives each test an editor of its own. The dialog is built from the data and the memory, so both
// must stay declared above it.
class EditorUi : public ::testing::Test {
protected:
    RegisterData d;
    // Kept outside the dialog, so a test can read what the editor remembers from one opening to
    // the next.
    EditorMemory memory;
    ApplicationEditorDialog dlg{d.env, memory};

    // Fills in a new application that can be saved as it stands, so that a test spoils just the
    // one thing it is about. The code and the name are sent as key presses so that the reactions
    // to typing run too: the name turns into capitals and is copied to the holder.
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
        // The duplicate test stores another application under this same number beforehand.
        dlg.nrCere->setText("40");
    }
};

TEST_F(EditorUi, ReturningApplicantPrefillsAsTheCodeIsTyped) {
    // The earlier application lies three months back and has number 7; its member is a separate
    // row, which the editor must fetch as well.
    d.store(5, d.key() - 3, "POPESCU ION", kOld, 7);
    d.member(50, 5, "POPESCU ION", kOld, 400);
    dlg.prepareNew();
    EXPECT_EQ(dlg.windowTitle(), "Adaugare Cerere");
    EXPECT_TRUE(dlg.cuAjut->isChecked());
    // The dialog has not been shown, so isVisible would be false for every field; isVisibleTo
    // tells whether the field would appear along with the dialog.
    EXPECT_FALSE(dlg.motivC->isVisibleTo(&dlg));
    QTest::keyClicks(dlg.cnpSol, kOld);
    EXPECT_EQ(dlg.cnpSol->text(), kOld);
    EXPECT_EQ(dlg.subSemn->text(), "POPESCU ION");
    EXPECT_EQ(dlg.titE->text(), "POPESCU ION");
    EXPECT_EQ(dlg.cnpE->text(), kOld);
    EXPECT_EQ(dlg.localit->currentText(), "BACAU");
    EXPECT_EQ(dlg.furnizor->currentText(), "ENEL ENERGIE");
    // The new application takes over the number of the earlier one.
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
    // A different person holds number 40 in the current month, so only the number clashes.
    d.store(3, d.key(), "ALTUL ION", cnp12("180010122115"), 40);
    typeValidNew();
    dlg.show();
    dlg.memoreaza->click();
    EXPECT_EQ(d.op.lastHint(), "Mai exista acest numar de cerere in luna aceasta!");
    EXPECT_EQ(d.op.hints.back().field, "Nr_Cere");
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(dlg.editor().accepted());
    // Nothing but the number is changed, which shows that the refusal left the rest of the form
    // ready to save.
    dlg.nrCere->setText("41");
    dlg.memoreaza->click();
    EXPECT_TRUE(dlg.editor().accepted());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(d.settings.read("CONSTANTE", "PerI"), "5");  // written when it closed
}

TEST_F(EditorUi, RejectedNeedsAReasonThatJoinsTheList) {
    typeValidNew();
    // Choosing the status swaps fields: the reason appears and cuModif disappears.
    dlg.statutD->setCurrentText("RESPINS");
    EXPECT_TRUE(dlg.motivC->isVisibleTo(&dlg));
    EXPECT_FALSE(dlg.cuModif->isVisibleTo(&dlg));
    dlg.memoreaza->click();
    EXPECT_EQ(d.op.lastHint(), "Nu ati scris motivul!");
    EXPECT_EQ(d.op.hints.back().field, "MotivC");
    // The reason is typed rather than picked from the list, and accepting the application adds it
    // to the known reasons.
    dlg.motivC->setCurrentText("Nu are documente");
    dlg.memoreaza->click();
    ASSERT_TRUE(dlg.editor().accepted());
    EXPECT_TRUE(dlg.editor().reasons().contains("Nu are documente"));
    // A rejected application carries no amount, although its income alone would have earned one.
    EXPECT_EQ(dlg.editor().record().cuantum, 0);
}

TEST_F(EditorUi, HouseholdOverTheLimitIsRefused) {
    typeValidNew();
    // The same two members pass with an income of 600; at 3000 the household is over the limit,
    // and the save stops with a message followed by a hint.
    dlg.venitTotal->setText("3000");
    dlg.memoreaza->click();
    ASSERT_FALSE(d.op.messages.empty());
    EXPECT_EQ(d.op.messages.back().text, "\rCererea NU se incadreaza pentru ajutor!");
    EXPECT_EQ(d.op.lastHint(), "Cererea NU poate fi APROBATA!");
    EXPECT_FALSE(dlg.editor().accepted());
}

// "Fisa de calcul" shows the sheet of the form as typed, and its total is the one the
// save then hands to the register.
TEST_F(EditorUi, CalculationSheetTellsWhatTheSaveStores) {
    typeValidNew();
    dlg.show();
    dlg.fisaCalcul->click();
    // The fake operator records the path of a document instead of opening it, so the sheet can be
    // read back from disk.
    ASSERT_FALSE(d.op.opened.isEmpty()) << d.op.lastText().toStdString();
    const QByteArray sheet = readFile(d.op.opened.back());
    EXPECT_TRUE(sheet.contains("IONESCU MARIA"));
    EXPECT_TRUE(sheet.contains("se aplica randul 2 al grilei, 450 lei pe luna")) << sheet.toStdString();
    dlg.memoreaza->click();
    ASSERT_TRUE(dlg.editor().accepted());
    // The record the register then writes.
    const Application saved = dlg.editor().record();
    // Makes sure there is real aid to compare before the total is looked up in the sheet.
    ASSERT_GT(saved.total, 0);
    // The braces and \b are the RTF marks for bold around the total, so they belong to the text
    // searched for. For 5 months the line would read "5 x 450.00 lei = {\b 2250.00 lei}".
    EXPECT_TRUE(sheet.contains(
        QString("%1 x 450.00 lei = {\\b %2 lei}").arg(saved.nrLuni).arg(saved.total, 0, 'f', 2).toLatin1()))
        << sheet.toStdString();
}

TEST_F(EditorUi, GasContractWithAUsedClientCodeAsksFirst) {
    d.store(5, d.key(), "VECIN ION", cnp12("180010122115"), 5);
    // Gives the neighbour's application a gas contract directly in the table. It supplies both the
    // client code that will clash and the single gas supplier the dialog offers.
    d.db.exec("UPDATE " + d.env.cereri() + " SET FURNG='ENGIE', CODCLG='G-77' WHERE NRCRT=5");
    typeValidNew();
    SupplementDialog& s = *dlg.supplementDialog();
    // Registered before gasClicked, which does not return while the dialog is open. The checks
    // therefore run inside the dialog's own loop.
    auto answer = focuvia::test::answerModal<SupplementDialog>([&](SupplementDialog*) {
        EXPECT_TRUE(s.isVisible());
        EXPECT_EQ(s.titluC->text(), "Supliment Gaze");
        EXPECT_EQ(s.titular->text(), "IONESCU MARIA");  // the electricity holder
        EXPECT_FALSE(s.sterge->isEnabled());
        EXPECT_EQ(s.furnizor->count(), 1);  // the stored gas suppliers
        s.furnizor->setCurrentText("ENGIE");
        QTest::keyClicks(s.codClient, "g-77");
        EXPECT_EQ(s.codClient->text(), "G-77");
        s.pod->setText("P1");
        // With "no" to the question about the used code, the dialog stays open and its save button
        // can be pressed again.
        d.op.answers = {ResultNu};
        s.memoreaza->click();
        EXPECT_EQ(d.op.messages.back().title, "Verificare Coduri");
        EXPECT_TRUE(s.isVisible());
        EXPECT_TRUE(s.memoreaza->isEnabled());
        // The same click with "yes" saves the supplement in spite of the used code.
        d.op.answers = {ResultDa};
        s.memoreaza->click();
        // Ends the dialog's loop if the save was refused, so that the test fails at the checks
        // below instead of hanging.
        if (s.isVisible()) s.reject();
    });
    dlg.gasClicked();
    EXPECT_TRUE(answer->answered());
    EXPECT_EQ(s.result(), SupplementResult::Saved);
    EXPECT_EQ(dlg.editor().form().gas.codcl, "G-77");
    EXPECT_EQ(dlg.sumaG->text(), "10 lei/luna");
}

TEST_F(EditorUi, MemberDialogRefusesAndPrefills) {
    // The code must be found among the members of application 12, so the member row is stored
    // besides the application.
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
    // No stored member has this code, so the same form now saves.
    m.cnp->setText(kOld);
    m.memoreaza->click();
    EXPECT_TRUE(m.saved());
    // "Goleste casutele" empties the prefill, and stays ticked for the next opening.
    m.goleste->setChecked(true);
    // The same prefill is passed as the first time, yet the fields come up empty: the tick
    // outlives prepare because it is kept in the editor's memory.
    m.prepare("Adauga membru", MemberInput{"POPESCU ION", kOld, "0", 0}, std::nullopt);
    EXPECT_EQ(m.titular->text(), "");
    EXPECT_EQ(m.cnp->text(), "");
    EXPECT_TRUE(memory.golesteCasutele);
}

TEST_F(EditorUi, EnterMovesToTheNextFieldAndEscapeCloses) {
    dlg.prepareNew();
    dlg.show();
    // Keyboard focus belongs to the active window, so without this focusWidget could not be relied
    // on.
    QApplication::setActiveWindow(&dlg);
    dlg.subSemn->setFocus();
    QTest::keyClick(dlg.subSemn, Qt::Key_Return);
    EXPECT_NE(QApplication::focusWidget(), dlg.subSemn);
    // In a dialog Enter would normally press the default button; here it may only move on, so the
    // editor must still be open.
    EXPECT_TRUE(dlg.isVisible());
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(dlg.editor().accepted());
}

// The field that holds the keyboard focus, by name: the line edit of an editable list or
// of a date field stands for it.
QString focusedField() {
    QWidget* w = QApplication::focusWidget();
    // A placeholder instead of an empty name, so that lost focus stands out in the list of fields
    // walked.
    if (!w) return "(nimic)";
    // The inner line edit of a list or date field is not the widget the test knows by name, so the
    // search climbs through the parents and stops below the window.
    for (QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p)) w = p;
    return w->objectName();
}

// Enter from each field lands in the next one, and what is typed next goes there: the
// editable lists and the date no longer keep the caret ("TIBANESTISTR. PRINCIPALA").
TEST_F(EditorUi, EnterWalksEveryFieldInOrder) {
    dlg.prepareNew();
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    dlg.cnpSol->setFocus();
    const QStringList chain{"CNPSol",   "SubSemn",   "Nr_Cere", "NumerotareNoua", "DataCereD", "LunaDec",
                            "AnulDec",  "Nr_Luni",   "Localit", "Adresa",         "NrMembri",  "VenitTotal",
                            "L416",     "ASF",       "TitE",    "CNPE",           "Furnizor",  "CodClient",
                            "POD",      "StatutD",   "CuModif", "Copii14",        "Copii18",   "StCiv",
                            "SitScol",  "SitProf",   "NrCam",   "ASIG",           "CUAJUT",    "SupElectric",
                            "SupLemne", "SupGaze"};
    QStringList walked{focusedField()};
    // Each Enter goes to whichever widget holds the focus at that moment, so a field that keeps
    // the caret shows up as a repeated name. With 32 names there are 31 presses, and none on the
    // last field.
    for (int i = 1; i < chain.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        walked << focusedField();
    }
    // Compared as one string, so that a failure prints the whole path and shows where it leaves
    // the expected one.
    EXPECT_EQ(walked.join(" > ").toStdString(), chain.join(" > ").toStdString());

    // Typing after Enter in the locality goes to the address.
    dlg.localit->setFocus();
    // Typed into the focused widget rather than into a named field, since where the keys land is
    // the very thing being tested.
    QTest::keyClicks(QApplication::focusWidget(), "TIBANESTI");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), "STR. PRINCIPALA NR. 12");
    EXPECT_EQ(dlg.localit->currentText().toStdString(), "TIBANESTI");
    EXPECT_EQ(dlg.adresa->text().toStdString(), "STR. PRINCIPALA NR. 12");
}

// The member dialog: the prefilled family name is kept when the given name is typed, and
// Enter walks its fields.
TEST_F(EditorUi, MemberDialogKeepsThePrefilledNameAndEnterMovesOn) {
    MemberDialog& m = *dlg.memberDialog();
    // The family name comes with a trailing space, so the given name can be typed straight after
    // it.
    m.prepare("Adauga membru", MemberInput{"POPESCU ", "", "0", 0}, std::nullopt);
    m.show();
    QApplication::setActiveWindow(&m);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
    EXPECT_EQ(QApplication::focusWidget(), m.titular);
    // Selected text would be replaced by the first key typed, and the family name would be lost
    // with it.
    EXPECT_TRUE(m.titular->selectedText().isEmpty());
    EXPECT_EQ(m.titular->cursorPosition(), m.titular->text().size());
    QTest::keyClicks(m.titular, "ANA");
    EXPECT_EQ(m.titular->text().toStdString(), "POPESCU ANA");
    QStringList walked{focusedField()};
    // Five presses lead through six fields and stop on the save button without pressing it.
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        walked << focusedField();
    }
    EXPECT_EQ(walked.join(" > ").toStdString(), "Titular > CNP > Venit > Calitate > Goleste > Memoreaza");
    m.hide();
}

// The editor holds still: its size and the place of every panel stay the same whatever the
// status and however long a reason or a supplier in its lists, and it fits 1280 x 720.
TEST_F(EditorUi, GeometryHoldsStillAcrossStatusesAndLongTexts) {
    dlg.prepareNew();
    dlg.show();
    QApplication::processEvents();
    auto layoutNow = [&] {
        QStringList places{QString("%1x%2").arg(dlg.width()).arg(dlg.height())};
        // The search also reaches the group boxes of dialogs owned by the editor; those whose
        // window is not the editor are left out, as they do not affect its layout.
        for (QGroupBox* g : dlg.findChildren<QGroupBox*>())
            if (g->window() == &dlg) places << g->title() + QString("@%1,%2 %3x%4").arg(g->x()).arg(g->y()).arg(g->width()).arg(g->height());
        return places.join(" | ").toStdString();
    };
    // Taken before the long texts are added, so that both their arrival and the changes of status
    // are measured against the untouched window.
    const std::string first = layoutNow();
    const QString longReason = "VENITUL NET PE MEMBRU DE FAMILIE DEPASESTE PLAFONUL PREVAZUT DE LEGE PENTRU AJUTOR";
    dlg.motivC->addItem(longReason);
    dlg.furnizor->addItem("ENEL ENERGIE MUNTENIA S.A. - SUCURSALA DE DISTRIBUTIE A ENERGIEI ELECTRICE BUCURESTI");
    dlg.localit->addItem("MUNICIPIUL DROBETA-TURNU SEVERIN, SAT GURA VAII, COMUNA PRUNISOR");
    for (int s = 0; s < dlg.statutD->count(); ++s) {
        dlg.statutD->setCurrentIndex(s);
        dlg.motivC->setCurrentText(longReason);
        // Layout changes wait in the event queue, so they have to be carried out before the places
        // are read.
        QApplication::processEvents();
        EXPECT_EQ(layoutNow(), first) << dlg.statutD->currentText().toStdString();
    }
    // The frame is measured, not just the inside, because the title bar and borders have to fit
    // the screen as well.
    EXPECT_LE(dlg.frameGeometry().width(), 1280);
    EXPECT_LE(dlg.frameGeometry().height(), 720);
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
    // An empty field reads as 0 months.
    m.modifica->click();
    EXPECT_EQ(m.value(), 0);
}

class RegisterUiTest : public ::testing::Test {
protected:
    RegisterData d;
    // The context asks for a workplace it may change, while RegisterData hands out a const one. It
    // is built from d and so has to stay below it.
    AppContext ctx{const_cast<Workplace&>(d.w()), d.db, d.settings, d.op, nullptr, {}};
};

TEST_F(RegisterUiTest, EmptyMonthDisablesRowButtons) {
    RegisterWindow w(ctx);
    EXPECT_EQ(w.windowTitle(), "Lista Cereri");
    EXPECT_EQ(w.total->text(), "0");
    // These buttons act on a selected application, so with no rows they are all off, while adding
    // stays possible.
    for (QPushButton* b : {w.modifica, w.sterge, w.listeazaCerere, w.ancheteAdauga, w.ancheteSterge, w.ancheteArata})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    EXPECT_TRUE(w.adauga->isEnabled());
}

// The register's columns are as wide as their content (not their titles) once shown, and
// keep the widths the operator sets.
TEST_F(RegisterUiTest, ColumnsFitTheirContentAndKeepTheOperatorsWidths) {
    // Column widths outlive the window in QSettings. Any left from an earlier run would replace
    // the fit to content, so they are cleared here and again at the end.
    QSettings().remove("register/columns");
    d.store(1, d.key(), "POPESCU ION", kOld, 3, "APROBAT", 5, 12345.67);
    d.store(2, d.key(), "APOPEI DAN", cnp12("180010122115"), 1, "MODIFICAT", 2, 100);
    const int dateCol = 1, statutCol = 12, totalCol = 17;
    // The positions are fixed numbers, so their names are checked first: moving a column fails
    // here instead of measuring the wrong one.
    ASSERT_EQ(QString(gridColumns()[dateCol].name), "DATACERE");
    ASSERT_EQ(QString(gridColumns()[statutCol].name), "STATUT");
    ASSERT_EQ(QString(gridColumns()[totalCol].name), "TOTAL");
    {
        RegisterWindow w(ctx);
        w.show();
        QApplication::processEvents();
        const QFontMetrics fm(w.grid->font());
        for (int c : {dateCol, statutCol, totalCol}) {
            const QString widest = w.list().cellText(0, c).size() >= w.list().cellText(1, c).size()
                                       ? w.list().cellText(0, c)
                                       : w.list().cellText(1, c);
            // The cell needs room for its margins too, so the width of the text is only the lower
            // bound.
            EXPECT_GE(w.grid->columnWidth(c), fm.horizontalAdvance(widest)) << widest.toStdString();
        }
        EXPECT_LE(w.frameGeometry().width(), 1280);
        EXPECT_LE(w.frameGeometry().height(), 720);
        w.grid->horizontalHeader()->resizeSection(statutCol, 211);  // the operator drags a border
        w.hide();
    }
    // The first window has been destroyed by now, so the width of 211 can only come from what was
    // stored.
    RegisterWindow again(ctx);
    again.show();
    QApplication::processEvents();
    EXPECT_EQ(again.grid->columnWidth(statutCol), 211);
    again.hide();
    QSettings().remove("register/columns");
}

TEST_F(RegisterUiTest, SearchSortAndOtherSubsystems) {
    d.store(1, d.key(), "POPESCU ION", kOld, 3);
    d.store(2, d.key(), "APOPEI DAN", cnp12("180010122115"), 1, "APROBAT", 2, 100);
    d.store(3, d.key(), "POPA ANA", kNew, 2);
    RegisterWindow w(ctx);
    EXPECT_EQ(w.total->text(), "3");
    EXPECT_TRUE(w.modifica->isEnabled());
    QTest::keyClicks(w.search, "POP");
    // POPESCU and POPA match but APOPEI does not, although it contains "POP": the search goes by
    // the beginning of the name.
    EXPECT_EQ(w.total->text(), "2");
    w.search->clear();
    EXPECT_EQ(w.total->text(), "3");
    w.selectNrcrt(3);
    // Sorting can move the row, so the selection has to follow the application's identifier and
    // not its position.
    w.sortClicked(17);  // "Total ajutor"
    EXPECT_EQ(w.list().sortColumn(), "TOTAL");
    EXPECT_EQ(w.list().nrcrt(w.selectedRow()), 3);  // the selection is kept
    w.sortClicked(2);   // the computed month column is not sortable
    EXPECT_EQ(w.list().sortColumn(), "TOTAL");
    // A button whose operation is not registered says so.
    const size_t before = d.op.messages.size();
    // Registered actions are shared by the whole test program, so the message can be checked only
    // if nothing has registered this one.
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
    // No arguments are passed, so the identifier the action receives was added by the window from
    // the selected row.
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
    // Stands in for the real listing, so that only the choice and its arguments are recorded.
    actions::registerAction(actions::kDispositionSingle, [&](AppContext&, const QVariantMap&) {
        ran << "unica";
        return QVariant(true);
    });
    actions::registerAction(actions::kDispositionsSeparate, [&](AppContext&, const QVariantMap& a) {
        ran << a.value("kind").toString();
        return QVariant(true);
    });
    for (QAction* a : w.dispozitii->menu()->actions()) a->trigger();
    // The handlers above write into a list local to this test, so they must be replaced before it
    // ends.
    actions::registerDocumentActions();  // the real listings back for the other tests
    EXPECT_EQ(ran, QStringList({"unica", "APROBAT", "MODIFICAT", "INCETAT", "RESPINS"}));
    // The menu passes the kinds as plain text, so each one must also be a word the dispositions
    // code can read.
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
    // The last of the three rows is deleted, so the selection has no row below to move to.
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
    // The number runs from 22100 to 22129, so each code gets twelve digits and differs from the
    // others.
    for (int i = 0; i < 30; ++i)
        d.store(i + 1, d.key(), QString("NUME%1 PRENUME").arg(i), cnp12(QString("1800101%1").arg(22100 + i)), i + 1);
    RegisterWindow w(ctx);
    w.resize(1366, 740);
    w.show();
    // A window grabbed before it is exposed may not have its final layout yet.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.grab().save(dir + "/register.png");
    EditorMemory mem;
    ApplicationEditorDialog e(d.env, mem);
    e.prepareExisting(1);
    e.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
    e.grab().save(dir + "/editor.png");
    e.statutD->setCurrentText("RESPINS");
    e.grab().save(dir + "/editor_rejected.png");
    e.memberDialog()->prepare("Adauga membru", MemberInput{"POPESCU ION", kOld, "0", 0}, std::nullopt);
    e.memberDialog()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(e.memberDialog()));
    e.memberDialog()->grab().save(dir + "/member.png");
    // The dialog takes its content from the editor's state, so it is prepared first and shown
    // afterwards; show, unlike exec, lets the test go on.
    e.supplementDialog()->prepare(e.editor().supplementDialog('T'), 1);
    e.supplementDialog()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(e.supplementDialog()));
    e.supplementDialog()->grab().save(dir + "/supplement.png");
    MonthsDialog m(d.op);
    m.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    m.grab().save(dir + "/months.png");
    ExportDialog x;
    x.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&x));
    x.grab().save(dir + "/export.png");
}

}  // namespace

// Two workstations on one application: while the editor is open, another process changes
// the row; the save in the window shows the conflict dialog, and its "keep mine" with one
// field unticked stores the clerk's address and the other workstation's locality.
TEST_F(RegisterUiTest, SaveAfterAnotherWorkstationsChangeShowsTheConflict) {
    d.store(1, d.key(), "POPESCU ION", cnp12("180010122114"), 12);
    RegisterWindow w(ctx);
    w.selectNrcrt(1);
    std::vector<reg::EditConflict> shown;
    // The conflict dialog opens inside the editor's save, so its answer has to be waiting before
    // the editor's own answer clicks that button.
    auto conflict = focuvia::test::answerModal<regui::ConflictDialog>([&](regui::ConflictDialog* dlg) {
        // The row is found by the field name in its first column, since the order of the conflicts
        // is not fixed here. Clearing the tick in column 4 gives that one field to the other
        // workstation.
        for (int r = 0; r < dlg->table()->rowCount(); ++r)
            if (dlg->table()->item(r, 0)->text() == "LOCALIT") dlg->table()->item(r, 4)->setCheckState(Qt::Unchecked);
        dlg->keepMineButton()->click();
    });
    auto editor = focuvia::test::answerModal<ApplicationEditorDialog>([&](ApplicationEditorDialog* dlg) {
        dlg->adresa->setText("STR. A MEA 1");
        dlg->localit->setEditText("ONESTI");
        // Runs as a separate process and finishes before the save. It changes both fields the
        // clerk has edited, so both are in conflict.
        const focuvia::test::ToolRun other = focuvia::test::runTool(
            {"sql", d.w().dataFolder, "UPDATE Cereri SET ADRESA='STR. A LOR 9', LOCALIT='BUHUSI' WHERE NRCRT=1"});
        EXPECT_EQ(other.code, 0) << other.err.toStdString();
        // Returns only after the conflict dialog has been answered, as that dialog runs its loop
        // inside this click.
        dlg->memoreaza->click();
    });
    w.modifica->click();
    EXPECT_TRUE(editor->answered());
    EXPECT_TRUE(conflict->answered());
    const ResultSet rs = d.all("Cereri", "NRCRT");
    EXPECT_EQ(rs.text(0, "ADRESA"), "STR. A MEA 1");
    EXPECT_EQ(rs.text(0, "LOCALIT"), "BUHUSI");
    EXPECT_EQ(d.logTexts().last(), "Modificare Cerere 12 - POPESCU ION");
}

// The members typed for a new application wait in a scratch table of the Temp folder only
// while the register needs them: gone when the editor is given up, and gone once the new
// application is written with its members (which the register writes after the editor's
// window has closed).
TEST_F(RegisterUiTest, TheMembersBufferGoesOnceTheNewApplicationNoLongerNeedsIt) {
    RegisterWindow w(ctx);
    MemberInput member;
    member.titular = "IONESCU MARIA";
    member.cnp = kNew;
    member.venit = "600";
    QString buffer;
    auto givenUp = answerModal<ApplicationEditorDialog>([&](ApplicationEditorDialog* dlg) {
        // The path is copied out because the editor is gone by the time the file is checked.
        buffer = dlg->editor().membersTable();
        dlg->editor().addMember(member);
        EXPECT_EQ(dlg->editor().members().size(), 1u);
        dlg->reject();
    });
    w.adauga->click();
    ASSERT_TRUE(givenUp->answered());
    // Checked first, because the absence of a file proves something only if the path really was
    // the buffer's.
    ASSERT_TRUE(buffer.startsWith(d.w().tempFolder)) << buffer.toStdString();
    EXPECT_FALSE(QFile::exists(buffer));
    EXPECT_EQ(d.all("Cereri", "NRCRT").rowCount(), 0);

    auto saved = answerModal<ApplicationEditorDialog>([&](ApplicationEditorDialog* dlg) {
        buffer = dlg->editor().membersTable();
        // The buffer exists as soon as the editor opens, before any member is added.
        EXPECT_TRUE(QFile::exists(buffer));
        QTest::keyClicks(dlg->cnpSol, kNew);
        QTest::keyClicks(dlg->subSemn, "ionescu maria");
        dlg->localit->setCurrentText("BACAU");
        dlg->editor().addMember(member);
        dlg->nrMembri->setText("1");
        dlg->venitTotal->setText("600");
        dlg->furnizor->setCurrentText("ENEL ENERGIE");
        dlg->codClient->setText("12345");
        dlg->anulDec->setText("2023");
        dlg->nrCere->setText("40");
        dlg->memoreaza->click();
        // On a refusal the operator's last message and hint are printed, since they give the
        // reason.
        EXPECT_TRUE(dlg->editor().accepted()) << d.op.lastText().toStdString() << d.op.lastHint().toStdString();
    });
    // When this click returns, the editor has closed and the register has written the application,
    // so the tables can be read.
    w.adauga->click();
    ASSERT_TRUE(saved->answered());
    const ResultSet cereri = d.all("Cereri", "NRCRT");
    ASSERT_EQ(cereri.rowCount(), 1);
    const ResultSet om = d.all("Oameni", "NROM");
    ASSERT_EQ(om.rowCount(), 1);
    // The member was typed before the application had a row, so this shows it was stored under the
    // identifier the application finally received.
    EXPECT_EQ(om.integer(0, "NRCRT"), cereri.integer(0, "NRCRT"));
    EXPECT_EQ(om.text(0, "TITULAR"), "IONESCU MARIA");
    EXPECT_FALSE(QFile::exists(buffer));
}
