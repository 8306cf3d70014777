/*
 * Shows one dialog whose panels appear and disappear as the remote session moves between login,
 * code, account and list. A button handler disables its panel, calls the session, enables the
 * panel again and in most flows ends in refresh(), which reads the session's state back into the
 * widgets. The exchange reports progress the other way, through callbacks that write to the status
 * label and the bar. Closing flows end in accept(), and openRemoteBackup then reads from the
 * window whether data were restored.
 */
#include "ui/safety/RemoteWindow.h"

#include "services/http/Download.h"
#include "ui/safety/RemoteCredentials.h"
#include "ui/shell/Keys.h"
#include "ui/shell/PasswordDialogs.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

namespace focuvia::ui {

namespace {
// The password field takes upper-case text only.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Rewrites the text in place instead of refusing it: "ab1" becomes "AB1". The state is
    // Acceptable for whatever is typed, so no key is blocked.
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

// In a QDialog a push button is auto-default, so Enter in a field could press it. Turning that off
// leaves Enter to installEnterMovesFocus.
QPushButton* button(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    return b;
}
}  // namespace

RemoteWindow::RemoteWindow(AppContext& ctx, const QString& archive, QWidget* parent)
    : QDialog(parent), ctx_(ctx), store_(makeCredentialStore()) {
    setWindowTitle(QStringLiteral("Copie / Recupereaza date la Distanta"));
    setObjectName(QStringLiteral("TRemoteF"));

    remote::ExchangeOptions options;
    // A callback rather than a value: the address is looked up when it is asked for, not when the
    // window opens.
    options.address = [this]() { return http::LookupServerAddress(ctx_.workplace, ctx_.settings); };
    options.caFile = ctx_.settings.readLocal(QString::fromLatin1(http::kServerCaKey)).trimmed();
    bool ok = false;
    const int limit = ctx_.settings.readLocal(QStringLiteral("TimpAsteptareSalvari")).toInt(&ok);
    // A missing, non-numeric, zero or negative setting leaves the default timeout of
    // ExchangeOptions: "abc" fails the ok test, "0" fails the limit test.
    if (ok && limit > 0) options.timeoutMs = limit;
    remote::ExchangeView view;
    // These callbacks use status_, progress_ and progressPanel_, which are created further down.
    // Nothing may make the exchange report before the widgets exist.
    view.status = [this](const QString& s) {
        status_->setText(s);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);  // the status shows at once
    };
    // QProgressBar counts in int, so larger numbers are capped: a maximum of 3000000000 becomes
    // 2147483647, where a plain cast would turn negative. The position is capped the same way.
    view.maximum = [this](qint64 m) { progress_->setMaximum(int(qMin<qint64>(m, INT_MAX))); };
    view.position = [this](qint64 p) { progress_->setValue(int(qMin<qint64>(p, INT_MAX))); };
    view.visible = [this](bool v) {
        progressPanel_->setVisible(v);
        adjustSize();
    };
    exchange_ = std::make_unique<remote::RemoteExchange>(ctx_.workplace, options, view);
    // The session is given the store and the exchange by reference, so both must exist first. The
    // members are declared in the same order, which makes the session the first of the three to be
    // destroyed.
    session_ = std::make_unique<remote::RemoteSession>(ctx_.workplace, ctx_.settings, ctx_.op, *store_, *exchange_,
                                                       archive);

    auto* layout = new QVBoxLayout(this);
    // Login
    loginPanel_ = new QWidget(this);
    auto* lf = new QFormLayout(loginPanel_);
    email_ = new QLineEdit(loginPanel_);
    email_->setObjectName(QStringLiteral("Email"));
    email_->setMaxLength(100);
    pass_ = new QLineEdit(loginPanel_);
    pass_->setObjectName(QStringLiteral("Pass"));
    pass_->setMaxLength(40);
    pass_->setEchoMode(QLineEdit::Password);
    pass_->setValidator(new UpperCaseValidator(pass_));
    memo_ = new QCheckBox(QStringLiteral("Memoreaza-mi datele"), loginPanel_);
    memo_->setObjectName(QStringLiteral("MemoCheck"));
    login_ = button(QStringLiteral("Conectare la cont"), loginPanel_);
    emailPass_ = button(QStringLiteral("Trimte-mi parola pe email !"), loginPanel_);
    lf->addRow(QStringLiteral("E-mail"), email_);
    lf->addRow(QStringLiteral("Parola"), pass_);
    lf->addRow(memo_);
    lf->addRow(login_);
    lf->addRow(emailPass_);
    layout->addWidget(loginPanel_);
    // Code
    codePanel_ = new QWidget(this);
    auto* cf = new QFormLayout(codePanel_);
    cf->addRow(new QLabel(QStringLiteral("V-am trimis pe E-mail un cod de verificare!"), codePanel_));
    code_ = new QLineEdit(QStringLiteral("0"), codePanel_);
    code_->setObjectName(QStringLiteral("CodConf"));
    code_->setMaxLength(8);
    // An empty field passes as well, since the pattern allows zero digits; letters are refused
    // while typing.
    code_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,8}")), code_));
    checkCode_ = button(QStringLiteral("Verifica Codul din e-mail"), codePanel_);
    cf->addRow(QStringLiteral("Cod de verificare primit pe e-mail"), code_);
    cf->addRow(checkCode_);
    layout->addWidget(codePanel_);
    // Account
    accountPanel_ = new QWidget(this);
    auto* af = new QFormLayout(accountPanel_);
    accountEmail_ = new QLabel(accountPanel_);
    // Plain text, because a QLabel otherwise guesses the format and could render an account value
    // as markup.
    accountEmail_->setTextFormat(Qt::PlainText);
    createdOn_ = new QLabel(accountPanel_);
    createdOn_->setTextFormat(Qt::PlainText);
    changePass_ = button(QStringLiteral("Schimba Parola"), accountPanel_);
    af->addRow(new QLabel(QStringLiteral("Contul dvs."), accountPanel_));
    af->addRow(QStringLiteral("E-mail"), accountEmail_);
    af->addRow(QStringLiteral("Parola"), new QLabel(QStringLiteral("XXXXXXX"), accountPanel_));
    af->addRow(QStringLiteral("Data crearii"), createdOn_);
    af->addRow(changePass_);
    layout->addWidget(accountPanel_);
    // Buttons
    buttonPanel_ = new QWidget(this);
    auto* bl = new QVBoxLayout(buttonPanel_);
    upload_ = button(QStringLiteral("Salveaza o copie a datelor"), buttonPanel_);
    list_ = button(QStringLiteral("Incarca o salvare anterioara"), buttonPanel_);
    bl->addWidget(upload_);
    bl->addWidget(list_);
    layout->addWidget(buttonPanel_);
    // List
    listPanel_ = new QWidget(this);
    auto* ll = new QVBoxLayout(listPanel_);
    table_ = new QTableWidget(0, 3, listPanel_);
    table_->setHorizontalHeaderLabels({QStringLiteral("Data"), QStringLiteral("Ora"), QStringLiteral("Observatii")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->hide();
    restore_ = button(QStringLiteral("Incarca datele in program"), listPanel_);
    delete_ = button(QStringLiteral("Sterge salvarea"), listPanel_);
    back_ = button(QStringLiteral("Inapoi"), listPanel_);
    auto* lb = new QHBoxLayout;
    lb->addWidget(restore_);
    lb->addWidget(delete_);
    lb->addWidget(back_);
    ll->addWidget(table_);
    ll->addLayout(lb);
    layout->addWidget(listPanel_);
    // Progress
    progressPanel_ = new QWidget(this);
    auto* pl = new QVBoxLayout(progressPanel_);
    status_ = new QLabel(progressPanel_);
    status_->setTextFormat(Qt::PlainText);
    progress_ = new QProgressBar(progressPanel_);
    pl->addWidget(status_);
    pl->addWidget(progress_);
    layout->addWidget(progressPanel_);
    // The dialog follows the size hint of its layout, so hidden panels leave no gap and the user
    // cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(login_, &QPushButton::clicked, this, &RemoteWindow::doLogin);
    connect(emailPass_, &QPushButton::clicked, this, &RemoteWindow::doEmailPass);
    connect(checkCode_, &QPushButton::clicked, this, &RemoteWindow::doCheckCode);
    connect(changePass_, &QPushButton::clicked, this, &RemoteWindow::doChangePass);
    connect(upload_, &QPushButton::clicked, this, &RemoteWindow::doUpload);
    connect(list_, &QPushButton::clicked, this, &RemoteWindow::doList);
    connect(delete_, &QPushButton::clicked, this, &RemoteWindow::doDelete);
    connect(restore_, &QPushButton::clicked, this, &RemoteWindow::doRestore);
    connect(back_, &QPushButton::clicked, this, &RemoteWindow::doBack);
    installEnterMovesFocus(this);

    // OpenRemoteBackup: only the login panel, the remembered account when ticked.
    const remote::RememberedAccount remembered = session_->initialFields();
    memo_->setChecked(remembered.remember);
    email_->setText(remembered.email);
    pass_->setText(remembered.password);
    // Hidden here because refresh() does not touch this panel; afterwards the exchange's visible
    // callback shows and hides it.
    progressPanel_->hide();
    refresh();
    email_->setFocus();
}

RemoteWindow::~RemoteWindow() = default;

void RemoteWindow::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Puts the window's middle on the middle of the free screen area. With a free area of 1920 x
    // 1040 at 0,0 and a window of 400 x 300, the top left corner is (959,519) - (199,149) =
    // (760,370).
    if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
}

void RemoteWindow::reject() {
    // Closing the window ends a wait in progress ("Oprire fortata.").
    closing_ = true;
    // Escape and the title bar's close button both arrive here through QDialog, so the exchange is
    // stopped whichever way the user leaves.
    if (exchange_->running()) exchange_->stop();
    QDialog::reject();
}

// Maps the session's view to panels. Login shows the login panel alone; Code adds the code and
// account panels; Account shows login, account and buttons; List shows login, account and the
// list. Call it after a session call that may change the view, or the panels lag behind.
void RemoteWindow::refresh() {
    using remote::RemoteView;
    const RemoteView v = session_->view();
    loginPanel_->setVisible(true);
    emailPass_->setVisible(session_->emailPassVisible());
    codePanel_->setVisible(v == RemoteView::Code);
    checkCode_->setVisible(v == RemoteView::Code && session_->checkCodeVisible());
    accountPanel_->setVisible(v != RemoteView::Login);
    buttonPanel_->setVisible(v == RemoteView::Account);
    listPanel_->setVisible(v == RemoteView::List);
    accountEmail_->setText(session_->email());
    createdOn_->setText(session_->createdOn());
    // Replaces what was typed in the code field with the session's own text on every refresh.
    code_->setText(session_->codeText());
    adjustSize();
    // The constructor calls refresh() before the window is shown; showEvent does the centring in
    // that case. Later a panel change alters the size, so the window is centred again.
    if (isVisible())
        if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
}

// Keeps the buttons of one panel from starting a second call while the session works. Each call
// with true needs its match with false before the handler ends.
void RemoteWindow::busy(QWidget* panel, bool on) { panel->setEnabled(!on); }

void RemoteWindow::doLogin() {
    busy(loginPanel_, true);
    session_->login(email_->text(), pass_->text(), memo_->isChecked(), email_, pass_);
    // Shows the address as the session holds it; when the session has none, the typed text stays
    // for another try.
    email_->setText(session_->email().isEmpty() ? email_->text() : session_->email());
    busy(loginPanel_, false);
    // A finished flow closes the window at once, so the panels are not rebuilt.
    if (session_->closeRequested()) {
        accept();
        return;
    }
    refresh();
}

void RemoteWindow::doCheckCode() {
    busy(codePanel_, true);
    session_->checkCode(code_->text(), code_);
    busy(codePanel_, false);
    refresh();
}

void RemoteWindow::doEmailPass() {
    busy(loginPanel_, true);
    session_->emailPassword();
    busy(loginPanel_, false);
    refresh();
}

void RemoteWindow::doChangePass() {
    // The new password is asked before the panel is disabled. An empty optional is passed on too,
    // which leaves that case to the session.
    const std::optional<QString> fresh = askNewAccountPassword(ctx_.op, this);
    busy(accountPanel_, true);
    session_->changePassword(fresh);
    busy(accountPanel_, false);
}

void RemoteWindow::doUpload() {
    busy(buttonPanel_, true);
    const bool ok = session_->upload();
    busy(buttonPanel_, false);
    // Only a successful upload writes this text; after a failure the last status stays. No refresh
    // follows, so the panels remain as they were.
    if (ok) status_->setText(QStringLiteral("Terminat."));
    if (session_->closeRequested()) accept();
}

void RemoteWindow::doList() {
    // The whole window is disabled here, not one panel, and is enabled again before the table is
    // filled.
    setEnabled(false);
    const bool ok = session_->loadList();
    setEnabled(true);
    if (ok) fillList();
    refresh();
}

// Rebuilds the table from the session's rows and sets the buttons that depend on them. The table
// owns its items, so setItem also disposes of those it replaces.
void RemoteWindow::fillList() {
    const auto& rows = session_->rows();
    table_->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        auto* date = new QTableWidgetItem(rows[r].when.toString(QStringLiteral("dd.MM.yyyy")));
        // The backup's id travels with the date cell, where selectedId() reads it back; the other
        // two columns carry text only.
        date->setData(Qt::UserRole, rows[r].id);
        table_->setItem(r, 0, date);
        table_->setItem(r, 1, new QTableWidgetItem(rows[r].when.toString(QStringLiteral("HH:mm:ss"))));
        table_->setItem(r, 2, new QTableWidgetItem(rows[r].remark));
    }
    // The last row is preselected: with three rows that is row 2.
    if (!rows.empty()) table_->selectRow(int(rows.size()) - 1);
    const bool any = !rows.empty();
    restore_->setEnabled(any && session_->restoreAllowed());
    delete_->setEnabled(any);
}

// Returns 0 when no row is current or its date cell is missing. Callers treat 0 and below as
// nothing chosen.
qint64 RemoteWindow::selectedId() const {
    const int r = table_->currentRow();
    if (r < 0 || !table_->item(r, 0)) return 0;
    return table_->item(r, 0)->data(Qt::UserRole).toLongLong();
}

void RemoteWindow::doDelete() {
    const qint64 id = selectedId();
    if (id <= 0) return;
    busy(listPanel_, true);
    // fillList() sets the two buttons while their panel is still disabled. Qt remembers each
    // button's own state, so after the last backup is deleted they stay off when the panel comes
    // back.
    if (session_->deleteBackup(id)) fillList();
    busy(listPanel_, false);
}

void RemoteWindow::doRestore() {
    const qint64 id = selectedId();
    // Asks the session again, so that a restore does not depend on the button's state alone.
    if (id <= 0 || !session_->restoreAllowed()) return;
    busy(listPanel_, true);
    restored_ = session_->restoreBackup(id);
    busy(listPanel_, false);
    if (restored_) {
        accept();
        return;
    }
    refresh();
}

void RemoteWindow::doBack() {
    session_->back();
    // With no rows left, selectedId() returns 0 until the list is loaded again.
    table_->setRowCount(0);
    refresh();
}

bool openRemoteBackup(AppContext& ctx, const QString& archive) {
    RemoteWindow window(ctx, archive, ctx.mainWindow);
    window.exec();
    // Read while the window still exists. The result of exec() would not do, since a login or an
    // upload can also end in accept().
    return window.restored();
}

}  // namespace focuvia::ui
