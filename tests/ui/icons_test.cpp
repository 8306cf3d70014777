// The program's icons: every icon file the program ships draws as a picture at the sizes
// the windows use (the control bar's 40, the start window's 52, the title bar's 16), in
// the Linux build from the SVG and in the Windows build from the rendered PNG copies.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include "ui/common/Icons.h"

using namespace focuvia;

namespace {

// How many pixels of the picture are not (almost) transparent.
int drawnPixels(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(argb.pixel(x, y)) > 32) ++n;
    return n;
}

QStringList iconNames() {
    QStringList names;
    for (const QFileInfo& f : QDir(":/files/icons").entryInfoList({"*.svg"}, QDir::Files))
        names << f.completeBaseName();
    return names;
}

TEST(ProgramIcons, EveryShippedIconDrawsAtTheSizesTheWindowsUse) {
    const QStringList names = iconNames();
    ASSERT_TRUE(names.contains("focuvia"));
    ASSERT_TRUE(names.contains("administrare-deblocat"));
    for (const QString& name : names) {
        for (int size : {16, 40, 52}) {
            SCOPED_TRACE((name + " at " + QString::number(size)).toStdString());
            const QPixmap pixmap = ui::programPixmap(name, size);
            ASSERT_FALSE(pixmap.isNull());
            EXPECT_EQ(pixmap.size(), QSize(size, size));
            // A real picture: a good part of the square is drawn, not one stray pixel.
            EXPECT_GT(drawnPixels(pixmap.toImage()), size * size / 8);
        }
    }
}

TEST(ProgramIcons, SharpOnAScaledScreenAndDistinctByName) {
    // Twice the pixels for a screen at 200 %.
    EXPECT_EQ(ui::programPixmap("cereri", 40, 2.0).size(), QSize(80, 80));
    // "administrare" is not drawn from the files of "administrare-deblocat", nor the other
    // way round: the locked and the unlocked bar show different icons.
    const QImage locked = ui::programPixmap("administrare", 40).toImage();
    const QImage unlocked = ui::programPixmap("administrare-deblocat", 40).toImage();
    EXPECT_NE(locked, unlocked);
    EXPECT_NE(ui::programPixmap("cereri", 40).toImage(), ui::programPixmap("liste", 40).toImage());
    // An unknown name gives an empty icon, not another one's picture.
    EXPECT_TRUE(ui::programIcon("nu-exista").isNull());
}

}  // namespace
