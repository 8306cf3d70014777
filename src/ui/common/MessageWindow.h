// The message window (Mesaj): caption, colour bands and icon by kind, the title in the
// top band, the plain text below it, the buttons Da, Nu, Renunt, OK in that order at
// fixed places. Escape gives 2 whatever buttons are offered.
#pragma once

#include <QColor>
#include <QDialog>
#include <QString>
#include <vector>

class QLabel;
class QPushButton;

namespace focuvia::ui {

struct MessageStyle {
    QString caption;   // "Atentie !", "Eroare", "Informatie", "Confirmare"
    QColor bandRight;  // the band's colour at its right edge
    QColor bandLeft;   // and at its left edge
    bool beep = false;
};
MessageStyle messageStyle(int kind);

// One shown button: its bit, caption, result, left edge in the 342-pixel button row and
// width.
struct MessageButtonPlace {
    int bit;
    QString caption;
    int result;
    int x;
    int width;
};
inline constexpr int kMessageButtonWidth = 73;
inline constexpr int kMessageFolderButtonWidth = 130;  // "Deschide folderul"
inline constexpr int kMessageButtonRow = 342;
// The buttons of a bit set, left to right, with equal gaps g = (342 - widths) / (n + 1):
// for n buttons of 73 pixels the k-th stands at k (g + 73) - 73.
std::vector<MessageButtonPlace> messageButtons(int buttons);

// "\r" (and "\r\n") become line breaks.
QString messageDisplayText(const QString& text);

class MessageWindow : public QDialog {
    Q_OBJECT
public:
    MessageWindow(const QString& title, const QString& text, int buttons, int kind,
                  QWidget* parent = nullptr);
    // The button widgets, left to right (tests read their geometry).
    const std::vector<QPushButton*>& buttonWidgets() const { return buttons_; }
    QLabel* textLabel() const { return text_; }
    QWidget* buttonRow() const { return row_; }

    // Escape and the close box give 2.
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MessageStyle style_;
    QLabel* text_ = nullptr;
    QWidget* top_ = nullptr;
    QWidget* bottom_ = nullptr;
    QWidget* row_ = nullptr;
    std::vector<QPushButton*> buttons_;
};

}  // namespace focuvia::ui
