// The main window's closing decision and the files it tidies.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "services/startup/Closing.h"
#include "support/FakeOperator.h"
#include "support/TestFolders.h"

using namespace focuvia;
using namespace focuvia::startup;
using focuvia::test::FakeOperator;

namespace {

// Runs decideSaveAtClosing over a table of workplaces and scripted answers, comparing the choice
// returned and the questions FakeOperator recorded. Two further tests pin the wording of both
// questions and which PDF files deleteClosingLeftovers removes. Each row gets a fresh Workplace
// and FakeOperator, so no answer or message carries over to the next.
struct ClosingCase {
    const char* name;
    Workplace::Mode mode;
    bool workingVisible;
    // "-" is the value for saves turned off: the "Salvare Automata" question must then not appear.
    const char* saves;
    // Used in the order the questions come; empty where none is expected.
    std::vector<int> answers;
    SaveChoice choice;
    QStringList titles;  // questions asked, in order
};

TEST(Closing, Decision) {
    // In backup mode the archive question comes first. Da settles it; Nu passes on to the
    // automatic save question, so {Nu, Da} gives two titles and Automatic. Escape on the automatic
    // save question counts as Nu.
    const ClosingCase cases[] = {
        {"local, Da",
         Workplace::Mode::Local,
         true,
         "/s",
         {ResultDa},
         SaveChoice::Automatic,
         {"Salvare Automata"}},
        {"local, Nu", Workplace::Mode::Local, true, "/s", {ResultNu}, SaveChoice::None, {"Salvare Automata"}},
        {"local, Escape",
         Workplace::Mode::Local,
         true,
         "/s",
         {ResultRenunt},
         SaveChoice::None,
         {"Salvare Automata"}},
        {"local, saves off", Workplace::Mode::Local, true, "-", {}, SaveChoice::None, {}},
        {"locked", Workplace::Mode::Local, false, "/s", {}, SaveChoice::None, {}},
        {"network", Workplace::Mode::Network, true, "/s", {}, SaveChoice::None, {}},
        {"backup, Da",
         Workplace::Mode::Backup,
         true,
         "/s",
         {ResultDa},
         SaveChoice::BackToArchive,
         {"Salvare modificari"}},
        {"backup, Nu then Da",
         Workplace::Mode::Backup,
         true,
         "/s",
         {ResultNu, ResultDa},
         SaveChoice::Automatic,
         {"Salvare modificari", "Salvare Automata"}},
        {"backup, Nu, saves off",
         Workplace::Mode::Backup,
         true,
         "-",
         {ResultNu},
         SaveChoice::None,
         {"Salvare modificari"}},
        {"backup after a restore", Workplace::Mode::Backup, false, "/s", {}, SaveChoice::None, {}},
    };
    for (const ClosingCase& c : cases) {
        Workplace w;
        w.dataFolder = w.localDataFolder = "/p/Data";
        // The mode follows from the paths: a data folder unlike the local one means network, an
        // opened archive means backup, neither means local.
        if (c.mode == Workplace::Mode::Network) w.dataFolder = "/srv/date";
        if (c.mode == Workplace::Mode::Backup) w.openedArchive = "/a/x.vx3";
        FakeOperator op;
        op.answers.assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(decideSaveAtClosing(w, c.workingVisible, QString::fromLatin1(c.saves), op), c.choice)
            << c.name;
        QStringList titles;
        for (const auto& m : op.messages) titles << m.title;
        // Comparing the whole list also catches a surplus or misordered question behind a correct
        // choice.
        EXPECT_EQ(titles, c.titles) << c.name;
        for (const auto& m : op.messages) {
            EXPECT_EQ(m.buttons, BtnDa | BtnNu) << c.name;
            EXPECT_EQ(m.kind, KindQuestion) << c.name;
        }
    }
}

TEST(Closing, QuestionTexts) {
    Workplace w;
    w.dataFolder = w.localDataFolder = "/p/Data";
    w.openedArchive = "/a/x.vx3";
    FakeOperator op;
    // Nu twice, since Da to the first question would leave the second unasked.
    op.answers = {ResultNu, ResultNu};
    decideSaveAtClosing(w, true, "/s", op);
    // Stops here on a wrong count, before the indexing below could run past the end.
    ASSERT_EQ(op.messages.size(), 2u);
    EXPECT_EQ(op.messages[0].text, "\rDoriti sa salvati modificarile ?");
    EXPECT_EQ(op.messages[1].text, "\rDoriti sa facem o copie la datele de azi?");
}

TEST(Closing, LeftoversGo) {
    focuvia::test::TestFolders f;
    const QString prog = f.root();
    QStringList names{"Manual.pdf"};
    for (int i = 1; i <= 7; ++i) names << "Pop" + QString::number(i) + ".pdf";
    for (const QString& n : names) focuvia::test::writeFile(prog + "/" + n, "x");
    // One past the last removed number: Pop1 to Pop7 go, so a Pop*.pdf wildcard would fail here.
    focuvia::test::writeFile(prog + "/Pop8.pdf", "x");
    deleteClosingLeftovers(prog);
    for (const QString& n : names) EXPECT_FALSE(QFileInfo::exists(prog + "/" + n)) << n.toStdString();
    EXPECT_TRUE(QFileInfo::exists(prog + "/Pop8.pdf"));
}

}  // namespace
