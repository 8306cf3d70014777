// The program's own setup of the application: captions stay as the windows set them (no
// display name appended), small dialogs are widened for their caption, Qt's dialogs speak
// Romanian, and file dialogs start in a remembered folder or the documents folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTranslator>
#include <QVBoxLayout>

#include "support/FakeOperator.h"
#include "ui/common/AppSetup.h"
#include "ui/periods/MonthWindow.h"

using namespace focuvia;

namespace {

// Removes what installRomanianTranslations added, so the other tests of this program see
// Qt's own texts.
struct TranslationsInstalled {
    QStringList files;
    TranslationsInstalled() { files = ui::installRomanianTranslations(*qApp); }
    ~TranslationsInstalled() {
        for (QTranslator* t : qApp->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly)) {
            QApplication::removeTranslator(t);
            delete t;
        }
    }
};

TEST(RomanianDialogs, TheFileDialogButtonsAndLabelsAreRomanian) {
    TranslationsInstalled tr;
    ASSERT_TRUE(tr.files.contains(":/i18n/focuvia_qt_ro.qm")) << tr.files.join(", ").toStdString();
    QFileDialog dialog(nullptr, "Unde salvam datele ?");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    auto* box = dialog.findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_NE(box, nullptr);
    QStringList captions;
    for (QAbstractButton* b : box->buttons()) captions << b->text();
    EXPECT_TRUE(captions.contains("&Salveaza")) << captions.join(", ").toStdString();
    EXPECT_TRUE(captions.contains("Renunta")) << captions.join(", ").toStdString();
    const auto* lookIn = dialog.findChild<QLabel*>("lookInLabel");
    ASSERT_NE(lookIn, nullptr);
    EXPECT_EQ(lookIn->text().toStdString(), "Cauta in:");
    const auto* name = dialog.findChild<QLabel*>("fileNameLabel");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text().toStdString(), "&Nume fisier:");
}

TEST(Captions, NoDisplayNameIsAppendedAndSmallDialogsFitTheirCaption) {
    const QString before = QApplication::applicationName();
    ui::setUpApplication(*qApp);
    EXPECT_EQ(QApplication::applicationName(), "Focuvia");
    // Without a display name of its own the display name follows the application name; a
    // set one (which the platform appends to every caption) would stay.
    QApplication::setApplicationName("Sonda");
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Sonda");
    QApplication::setApplicationName(before);

    test::FakeOperator op;
    AddMonthDialog add(op, 2024);
    EXPECT_EQ(add.windowTitle(), "Adaugare Luna");
    add.show();
    QApplication::processEvents();
    EXPECT_GE(add.width(), ui::captionWidth(&add));
    add.hide();
    // A dialog sized by its layout (as the remote window is) is widened too.
    QDialog fixed;
    fixed.setWindowTitle("Copie / Recupereaza date la Distanta");
    auto* layout = new QVBoxLayout(&fixed);
    layout->addWidget(new QLabel("E-mail", &fixed));
    layout->setSizeConstraint(QLayout::SetFixedSize);
    fixed.show();
    QApplication::processEvents();
    EXPECT_GE(fixed.width(), ui::captionWidth(&fixed));
    fixed.hide();

    for (QTranslator* t : qApp->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly)) {
        QApplication::removeTranslator(t);
        delete t;
    }
}

TEST(FileDialogStart, RememberedFolderElseDocumentsNeverTheWorkingFolder) {
    QTemporaryDir dir;
    const QString kind = "Salvare Focuvia (*.VX3 *.vx3) " + dir.path();  // a kind of this test alone
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString first = ui::dialogStartFolder(kind, QString());
    EXPECT_NE(QDir(first).canonicalPath(), QDir::current().canonicalPath());
    if (QFileInfo(docs).isDir()) EXPECT_EQ(first, docs);
    else EXPECT_EQ(first, QDir::homePath());

    ui::rememberDialogFolder(kind, dir.path() + "/Copie.VX3", false);
    EXPECT_EQ(ui::dialogStartFolder(kind, QString()), dir.path());
    EXPECT_EQ(ui::dialogStartPath(kind, "Copie2.VX3"), dir.path() + "/Copie2.VX3");
    // A start given by the caller wins when it exists.
    QTemporaryDir other;
    EXPECT_EQ(ui::dialogStartFolder(kind, other.path()), other.path());
    EXPECT_EQ(ui::dialogStartPath(kind, other.path() + "/x.VX3"), other.path() + "/x.VX3");
}

}  // namespace
