// The message window.
#include "ui/common/MessageWindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "core/Operator.h"

namespace focuvia::ui {

// Any kind other than the three named, unknown values included, is shown as an error, the only
// style with beep set.
MessageStyle messageStyle(int kind) {
    switch (kind) {
        case KindWarning:
            return {"Atentie !", QColor("#B7B18A"), QColor("#383623"), false};
        case KindInfo:
            return {"Informatie", QColor("#E1DEFA"), QColor("#0000BB"), false};
        case KindQuestion:
            return {"Confirmare", QColor("#81A2D3"), QColor("#365F9C"), false};
        default:
            return {"Eroare", QColor("#FFD5D5"), QColor("#FF0000"), true};
    }
}

// Works in two passes: the first collects the buttons whose bits are set and adds up their widths,
// the second places them once the gap is known. The order comes from the table, not from the bit
// values, and bits without a table entry add no button.
std::vector<MessageButtonPlace> messageButtons(int buttons) {
    struct Def {
        int bit;
        const char* caption;
        int result;
        int width;
    };
    static const Def order[] = {{BtnDa, "&Da", ResultDa, kMessageButtonWidth},
                                {BtnNu, "&Nu", ResultNu, kMessageButtonWidth},
                                {BtnRenunt, "&Renunt", ResultRenunt, kMessageButtonWidth},
                                {BtnOK, "&OK", ResultOK, kMessageButtonWidth},
                                {BtnFolder, "Deschide &folderul", ResultFolder, kMessageFolderButtonWidth}};
    std::vector<MessageButtonPlace> shown;
    int widths = 0;
    for (const Def& d : order)
        if (buttons & d.bit) {
            shown.push_back({d.bit, QString::fromLatin1(d.caption), d.result, 0, d.width});
            widths += d.width;
        }
    const int n = int(shown.size());
    if (n == 0) return shown;
    // For Da and Nu the widths add up to 146 and the gap is 196 / 3 = 65, so they stand at 65 and
    // 203; the pixel lost by the integer division stays at the right end.
    const int gap = (kMessageButtonRow - widths) / (n + 1);
    int x = 0;
    for (MessageButtonPlace& p : shown) {
        x += gap;
        p.x = x;
        x += p.width;
    }
    return shown;
}

QString messageDisplayText(const QString& text) {
    QString t = text;
    // The pairs go first; otherwise "\r\n" would turn into two line breaks.
    t.replace("\r\n", "\n");
    t.replace('\r', '\n');
    return t;
}

namespace {
// A band painted with the kind's gradient; the title sits in the top one.
class Band : public QWidget {
public:
    Band(const MessageStyle& s, QWidget* parent) : QWidget(parent), s_(s) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The gradient runs from the right edge to the left, so position 0 is the right colour.
        QLinearGradient g(width(), 0, 0, 0);
        g.setColorAt(0, s_.bandRight);
        g.setColorAt(1, s_.bandLeft);
        p.fillRect(rect(), g);
    }

private:
    MessageStyle s_;
};
}  // namespace

MessageWindow::MessageWindow(const QString& title, const QString& text, int buttons, int kind,
                             QWidget* parent)
    : QDialog(parent), style_(messageStyle(kind)) {
    setObjectName("Mesaj");
    setWindowTitle(style_.caption);
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    top_ = new Band(style_, this);
    auto* topLayout = new QHBoxLayout(top_);
    topLayout->setContentsMargins(14, 8, 14, 8);
    auto* titleLabel = new QLabel(title, top_);
    titleLabel->setObjectName("MesajTitlu");
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWordWrap(true);
    titleLabel->setStyleSheet("color: white; font-weight: bold; font-size: 11pt; background: transparent;");
    topLayout->addWidget(titleLabel);
    outer->addWidget(top_);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(16, 12, 16, 12);
    body->setSpacing(14);
    // An unknown kind keeps the critical icon, in step with the default of messageStyle.
    QStyle::StandardPixmap iconKind = QStyle::SP_MessageBoxCritical;
    if (kind == KindWarning)
        iconKind = QStyle::SP_MessageBoxWarning;
    else if (kind == KindInfo)
        iconKind = QStyle::SP_MessageBoxInformation;
    else if (kind == KindQuestion)
        iconKind = QStyle::SP_MessageBoxQuestion;
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(iconKind).pixmap(40, 40));
    icon->setAlignment(Qt::AlignTop);
    body->addWidget(icon);
    text_ = new QLabel(messageDisplayText(text), this);
    text_->setObjectName("MesajText");
    text_->setTextFormat(Qt::PlainText);  // texts may come from data or a server: never markup
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignCenter);
    text_->setMinimumWidth(250);
    body->addWidget(text_, 1);
    outer->addLayout(body, 1);

    bottom_ = new Band(style_, this);
    auto* bottomLayout = new QHBoxLayout(bottom_);
    bottomLayout->setContentsMargins(0, 8, 0, 8);
    row_ = new QWidget(bottom_);
    // The x positions from messageButtons count from the left of a row of exactly this width; the
    // stretches on both sides centre it in the band.
    row_->setFixedWidth(kMessageButtonRow);
    bottomLayout->addStretch();
    bottomLayout->addWidget(row_);
    bottomLayout->addStretch();
    outer->addWidget(bottom_);

    int rowHeight = 28;
    for (const MessageButtonPlace& place : messageButtons(buttons)) {
        auto* b = new QPushButton(place.caption, row_);
        // The name is the caption without its mnemonic sign, which lets the search for the default
        // button below find "Nu".
        b->setObjectName(QString(place.caption).remove('&'));
        b->setGeometry(place.x, 0, place.width, 28);
        // A font or style may need more than 28 pixels; the tallest button sets the height, given
        // to all of them after the loop.
        rowHeight = std::max(rowHeight, b->sizeHint().height());
        // An auto-default button takes over as default when it gets the focus; with this off, the
        // one chosen below stays the default.
        b->setAutoDefault(false);
        const int result = place.result;
        connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
        buttons_.push_back(b);
    }
    for (QPushButton* b : buttons_) b->setFixedHeight(rowHeight);
    row_->setFixedHeight(rowHeight);
    if (!buttons_.empty()) {
        QPushButton* chosen = buttons_.front();
        // With the flag set but no Nu button shown, the first button stays the default.
        if (buttons & BtnNuDefault)
            for (QPushButton* b : buttons_)
                if (b->objectName() == "Nu") chosen = b;
        chosen->setDefault(true);
        chosen->setFocus();
    }
    // 342 + 40 gives 382, so 390 is the width in force; the sum takes over once the row grows past
    // 350.
    setFixedWidth(std::max(kMessageButtonRow + 40, 390));
    // The size has to be settled before the move, which centres the window by its width and
    // height.
    adjustSize();
    setMinimumHeight(171);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

// QDialog brings both Escape and the close box here; its own reject would give 0 instead of
// ResultRenunt.
void MessageWindow::reject() { done(ResultRenunt); }

void MessageWindow::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    QDialog::paintEvent(event);
}

}  // namespace focuvia::ui
