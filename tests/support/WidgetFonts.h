// Fonts of the widget test programs on Windows.
//
// Qt's offscreen platform reads its fonts there from one folder (QT_QPA_FONTDIR, else a
// "fonts" folder beside Qt's libraries, which no installation has). Without fonts it draws
// every letter as a box as wide as the font is high, so a window measured offscreen comes
// out about twice as wide as the same window on screen. The windows platform (the program
// on a PC) asks the system instead: its fonts and its message font. The widget tests
// measure with what the PC's screen shows: the fonts of %WINDIR%\Fonts, and the system's
// message font as the application font (Segoe UI 9 on Windows 10; under Wine
// "MS Shell Dlg" 8.25, which Wine maps to its Tahoma).
// On Linux the offscreen platform asks fontconfig, and nothing changes.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QSettings>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace focuvia::test {

// Before the QApplication is made.
inline void pointOffscreenAtSystemFonts() {
#ifdef _WIN32
    if (!qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR")) return;
    wchar_t windows[MAX_PATH];
    const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    qputenv("QT_QPA_FONTDIR", QDir::fromNativeSeparators(QString::fromWCharArray(windows, int(n)) + "\\Fonts").toLocal8Bit());
#endif
}

// After: the font the windows platform would give the application.
inline void useSystemMessageFont() {
#ifdef _WIN32
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) return;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0)) return;
    const LOGFONTW& lf = metrics.lfMessageFont;
    QString family = QString::fromWCharArray(lf.lfFaceName);
    // A name the system maps to a font file's family ("MS Shell Dlg" is Tahoma or
    // Microsoft Sans Serif), as GDI maps it for the windows platform.
    if (!QFontDatabase::hasFamily(family)) {
        const QSettings substitutes(
            QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes"),
            QSettings::NativeFormat);
        const QString mapped = substitutes.value(family).toString().section(',', 0, 0);
        if (!mapped.isEmpty()) family = mapped;
    }
    QFont font(family);
    // lfHeight is the character height in pixels at the screen's 96 dots per inch.
    font.setPointSizeF(std::abs(lf.lfHeight) * 72.0 / 96.0);
    QApplication::setFont(font);
#endif
}

}  // namespace focuvia::test
