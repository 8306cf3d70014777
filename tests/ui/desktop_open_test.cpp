// The desktop program's opener: the launchers are tried in turn and their answer counts;
// with none that takes the document the operator sees the message with the folder button
// and the Temp document is kept.
#include "support/ModalAnswer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "core/DesktopDocument.h"
#include "support/TestFolders.h"
#include "ui/common/MessageWindow.h"
#include "ui/common/QtOperator.h"

using namespace focuvia;
using namespace focuvia::ui;

namespace {

TEST(DesktopOpeners, EachIsTriedUntilOneTakesTheFile) {
    QtOperator op;
    QStringList tried;
    auto refuse = [&](const char* name) {
        return [&tried, name](const QString&) { tried << name; return false; };
    };
    op.setDesktopOpeners({refuse("gio"), refuse("xdg-open"), refuse("service")});
    EXPECT_FALSE(op.openOnDesktop("/tmp/x.rtf"));
    EXPECT_EQ(tried, (QStringList{"gio", "xdg-open", "service"}));

    tried.clear();
    op.setDesktopOpeners({refuse("gio"), [&](const QString&) { tried << "xdg-open"; return true; }, refuse("service")});
    EXPECT_TRUE(op.openOnDesktop("/tmp/x.rtf"));
    EXPECT_EQ(tried, (QStringList{"gio", "xdg-open"}));
}

TEST(DesktopOpeners, TheDefaultChainEndsWithTheDesktopService) {
    const auto openers = defaultDesktopOpeners();
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    EXPECT_EQ(openers.size(), 3u);
#else
    EXPECT_EQ(openers.size(), 1u);
#endif
}

TEST(DesktopOpeners, ARefusingDesktopShowsTheMessageAndKeepsTheFile) {
    test::TestFolders folders;
    const QString temp = folders.workplace().tempFolder;
    const QString kept = folders.path("Documente/Focuvia");
    const QString doc = temp + "/TmpFocuvia/Disp0.rtf";
    ASSERT_TRUE(test::writeFile(doc, "{\\rtf1}"));
    QtOperator op;
    QStringList handed;
    op.setDesktopOpeners({[&](const QString& p) { handed << p; return false; }});

    QString shownText, folderCaption;
    bool folderButton = false;
    // The message window is modal: read it and press its folder button once it is up.
    auto answer = test::answerModal<MessageWindow>([&](MessageWindow* m) {
        shownText = m->textLabel()->text();
        for (QPushButton* b : m->buttonWidgets())
            if (b->text() == "Deschide &folderul") {
                folderButton = true;
                folderCaption = b->text();
                b->click();
            }
        if (!folderButton) m->reject();
    });
    const ShownDocument shown = ShowDocument(op, doc, "Listare Dispozitii", temp, kept);
    EXPECT_TRUE(answer->answered());
    EXPECT_FALSE(shown.opened);
    EXPECT_TRUE(folderButton);
    EXPECT_EQ(shownText, "Documentul a fost salvat in " + QDir::toNativeSeparators(kept + "/Disp0.rtf") +
                             ", dar nu a putut fi deschis. Deschideti-l cu un program de birou (LibreOffice, Word).");
    EXPECT_EQ(handed, (QStringList{doc, kept}));  // the document, then its folder
    EXPECT_TRUE(QFileInfo::exists(kept + "/Disp0.rtf"));
}

}  // namespace
