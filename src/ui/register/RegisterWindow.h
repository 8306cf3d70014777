// The register window ("Lista Cereri"): the grid of the working month's applications and
// the buttons that add, change and delete them and start the other operations on them.
#pragma once

#include "applications/register/ApplicationEditor.h"
#include "applications/register/RegisterList.h"
#include "ui/AppContext.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <memory>

namespace focuvia::regui {

class ApplicationEditorDialog;

class RegisterModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RegisterModel(reg::RegisterList& list, QObject* parent = nullptr) : QAbstractTableModel(parent), list_(list) {}
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : list_.count(); }
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    void refresh() {
        beginResetModel();
        endResetModel();
    }

private:
    reg::RegisterList& list_;
};

class RegisterWindow : public QDialog {
    Q_OBJECT
public:
    RegisterWindow(AppContext& ctx, QWidget* parent = nullptr);
    ~RegisterWindow() override;

    reg::RegisterList& list() { return list_; }
    ApplicationEditorDialog* editorDialog() const { return editor_; }
    // The selected shown row, or -1.
    int selectedRow() const;
    void selectRow(int shown);
    void selectNrcrt(qint64 nrcrt);
    // Reloads and selects again the row that was selected (by NRCRT).
    void reload();

    // Buttons.
    void addClicked();
    void changeClicked();
    void deleteClicked();
    void monthsClicked();
    void exportClicked();
    void copyClicked();
    void deleteAlsoClicked();
    void sortClicked(int column);
    // An operation of another subsystem on the selected application; reloads after it.
    void runOther(const char* action, QVariantMap args = {}, bool needsRow = false);

    QTableView* grid;
    QLineEdit* search;
    QLabel* total;
    QPushButton* adauga;
    QPushButton* modifica;
    QPushButton* sterge;
    QPushButton* nrLuni;
    QPushButton* exporta;
    QPushButton* copiaza;
    QPushButton* stergeAlta;
    QPushButton* numeroteaza;
    QPushButton* dataCereri;
    QPushButton* dispozitii;
    QPushButton* listeazaCerere;
    QPushButton* referate;
    QPushButton* ancheteAdauga;
    QPushButton* ancheteSterge;
    QPushButton* ancheteArata;
    QPushButton* situatiePlati;
    QPushButton* exportDbf;

    // The grid's columns: wide enough for their content on the first rows (and their
    // title), then as the operator left them (per user, in the desktop's settings).
    void fitColumns();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void updateState();
    void columnResized(int column, int oldWidth, int newWidth);
    bool columnsFitted_ = false;
    bool fitting_ = false;
    void showError(const StorageError& e);

    AppContext& ctx_;
    reg::RegisterEnv env_;
    reg::RegisterList list_;
    RegisterModel* model_;
    ApplicationEditorDialog* editor_;
};

// The editor's memory of the run (date, status, civil status, schooling, "Goleste").
reg::EditorMemory& editorMemory();
// A RegisterEnv over the running program.
reg::RegisterEnv registerEnv(AppContext& ctx);

}  // namespace focuvia::regui
