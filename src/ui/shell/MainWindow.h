// The program's control bar: the working buttons (after authentication), the reports and
// utilities menus, the working month and the work mode.
#pragma once

#include <QMainWindow>
#include <functional>
#include <optional>

#include "safety/admin/Administration.h"
#include "services/startup/Closing.h"
#include "ui/AppContext.h"

class QAction;
class QLabel;
class QMenu;
class QToolButton;

namespace focuvia::ui {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(AppContext& ctx, admin::AdministrationValues& admin, QWidget* parent = nullptr);

    // The prompt of "Administrare" (tests replace it).
    std::function<std::optional<QString>()> askPassword;
    // Opens the administration window (tests replace it).
    std::function<void()> showAdministration;

    void setWorkMode(const QString& text);
    void setWorkingMonth(const QString& text);
    QString workingMonth() const;
    void setBacauVisible(bool visible);
    void unlock();
    bool isUnlocked() const;
    // Closes at once without the save questions (a restore, a folder change).
    void closeWithoutSave();

    // The closing decision taken when the window closed.
    startup::SaveChoice saveChoice() const { return saveChoice_; }

    void pressAdministration();
    void pressRegister();
    QMenu* reportsMenu() const { return reports_; }
    QMenu* utilitiesMenu() const { return utilities_; }
    QAction* bacauAction() const { return bacau_; }

signals:
    // The window has closed (after the closing decision).
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Status tips (of menus, of any widget) never replace the status panels: "ESC - Iesire
    // din program" and the work mode stay; hints are tooltips.
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QToolButton* addButton(const char* name, const QString& caption, const QString& hint,
                           const QString& icon);
    void dropDown(QToolButton* button, QMenu* menu);
    void openAdministration();
    void fitToScreen();

    AppContext& ctx_;
    admin::AdministrationValues& admin_;
    QToolButton *perioada_, *cereri_, *liste_, *utilitare_, *administrare_, *iesire_;
    QMenu *reports_, *utilities_;
    QAction* bacau_;
    QLabel *month_, *mode_;
    startup::SaveChoice saveChoice_ = startup::SaveChoice::None;
    bool closingDecided_ = false;
};

}  // namespace focuvia::ui
