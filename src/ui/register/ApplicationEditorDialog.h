// The application editor's window ("Adaugare Cerere" / "Modificare cerere"): the fields of
// an application, the members list and the supplement buttons over the rules of
// applications/register/ApplicationEditor.
#pragma once

#include "applications/register/ApplicationEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace focuvia {
class CnpEdit;
class NumericF;
}  // namespace focuvia

namespace focuvia::regui {

class MemberDialog;
class SupplementDialog;

class ApplicationEditorDialog : public QDialog {
    Q_OBJECT
public:
    ApplicationEditorDialog(reg::RegisterEnv& env, reg::EditorMemory& memory, QWidget* parent = nullptr);
    ~ApplicationEditorDialog() override;

    // OpenNew / OpenExisting: prepare and run; true when accepted (the caller writes).
    bool openNew();
    bool openExisting(qint64 nrcrt);
    // Prepare without running (tests drive the widgets, then call the buttons).
    void prepareNew();
    bool prepareExisting(qint64 nrcrt);
    // What the window does when it closes in any way.
    void finish();

    reg::ApplicationEditor& editor() { return editor_; }
    MemberDialog* memberDialog() const { return memberDialog_; }
    SupplementDialog* supplementDialog() const { return supplementDialog_; }

    // The buttons' operations (the dialogs they open run modally).
    void saveClicked();
    void addMemberClicked();
    void changeMemberClicked();
    void removeMemberClicked();
    void gasClicked();
    void heatClicked();

    CnpEdit* cnpSol;
    QLineEdit* subSemn;
    NumericF* nrCere;
    QCheckBox* numerotareNoua;
    QDateEdit* dataCere;
    QComboBox* lunaDec;
    NumericF* anulDec;
    NumericF* nrLuni;
    QComboBox* localit;
    QLineEdit* adresa;
    NumericF* nrMembri;
    NumericF* venitTotal;
    QLineEdit* titE;
    CnpEdit* cnpE;
    QComboBox* furnizor;
    QLineEdit* codClient;
    QLineEdit* pod;
    QCheckBox* vmg;
    QCheckBox* asf;
    QComboBox* statutD;
    QCheckBox* cuModif;
    QLabel* motivLabel;
    QComboBox* motivC;
    NumericF* copii14;
    NumericF* copii18;
    QComboBox* stCiv;
    QComboBox* sitScol;
    QComboBox* sitProf;
    NumericF* nrCam;
    QCheckBox* asig;
    QCheckBox* cuAjut;
    QCheckBox* supElectric;
    QLabel* sumaE;
    QCheckBox* supLemne;
    QLabel* sumaL;
    QPushButton* supGaze;
    QLabel* sumaG;
    QPushButton* supTermica;
    QLabel* sumaT;
    QTableWidget* memberList;
    QCheckBox* actualizare;
    QPushButton* adaugaMembru;
    QPushButton* modificaMembru;
    QPushButton* stergeMembru;
    QPushButton* memoreaza;
    QPushButton* fisaCalcul;  // "Fisa de calcul" of the amounts as the form holds them
    QPushButton* renunt;

protected:
    void done(int r) override;

private:
    void build();
    void toForm();
    void fromForm();
    void statusChanged();
    void reloadMembers(qint64 select = -1);
    void showOpened();  // the form of the application just opened, new or existing
    void showAmounts();
    void calculationSheetClicked();

    reg::RegisterEnv& env_;
    reg::EditorMemory& memory_;
    reg::ApplicationEditor editor_;
    MemberDialog* memberDialog_;
    SupplementDialog* supplementDialog_;
    bool loading_ = false;
    bool finished_ = true;
};

}  // namespace focuvia::regui
