// Documents the desktop cannot open: the operator is told where the document is, with a
// button to its folder, and a document of the Temp folder is kept where it outlives the
// run.
#include "core/DesktopDocument.h"
#include "core/Helpers.h"
#include "support/FakeOperator.h"
#include "support/TestFolders.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace focuvia;
using focuvia::test::FakeOperator;
using focuvia::test::readFile;
using focuvia::test::TestFolders;
using focuvia::test::writeFile;

namespace {

// Runs ShowDocument against real files in throwaway folders and a fake operator, then checks three
// things: the result it returns, what the operator was asked to open or shown, and what lies on
// disk. Desk supplies the folders and operator, and its kept folder starts out missing, so its
// existence afterwards shows that a copy was made. Tests that need a refusal set refuseOpening
// before the call. The last two tests check, without an operator, where kept documents go and that
// a name in use is not handed out again.
const char* kNotOpened = "Documentul a fost salvat in %1, dar nu a putut fi deschis. Deschideti-l cu un program de "
                         "birou (LibreOffice, Word).";

struct Desk : ::testing::Test {
    TestFolders folders;
    FakeOperator op;
    // Initialised from folders, as temp is, so folders must stay declared before both.
    QString kept = folders.path("Documente/Focuvia");
    QString temp = folders.workplace().tempFolder;
};

TEST_F(Desk, AnOpenedDocumentSaysNothing) {
    const QString doc = temp + "/TmpFocuvia/Disp0.rtf";
    ASSERT_TRUE(writeFile(doc, "{\\rtf1}"));
    const ShownDocument shown = ShowDocument(op, doc, "Listare Dispozitii", temp, kept);
    EXPECT_TRUE(shown.opened);
    EXPECT_EQ(shown.path, doc);
    EXPECT_EQ(op.opened, QStringList{doc});
    EXPECT_TRUE(op.messages.empty());
    // The document was in Temp, yet nothing is copied when it opens; only a refusal leads to
    // keeping it.
    EXPECT_FALSE(QFileInfo::exists(kept));
}

TEST_F(Desk, ARefusedTempDocumentIsKeptAndNamedInTheMessage) {
    op.refuseOpening = true;
    const QString doc = temp + "/TmpFocuvia/Disp0.rtf";
    ASSERT_TRUE(writeFile(doc, "{\\rtf1 dispozitia}"));
    const ShownDocument shown = ShowDocument(op, doc, "Listare Dispozitii", temp, kept);
    EXPECT_FALSE(shown.opened);
    // The copy lies directly in the kept folder; the TmpFocuvia level is dropped.
    EXPECT_EQ(shown.path, kept + "/Disp0.rtf");
    // An assertion that stops the test, because messages[0] is read next.
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].title, "Listare Dispozitii");
    EXPECT_EQ(op.messages[0].text, QString(kNotOpened).arg(QDir::toNativeSeparators(kept + "/Disp0.rtf")));
    EXPECT_EQ(op.messages[0].buttons, BtnOK | BtnFolder);
    // Temp dies at exit; the kept copy does not.
    ASSERT_TRUE(DeleteFolder(temp));
    EXPECT_EQ(readFile(kept + "/Disp0.rtf"), "{\\rtf1 dispozitia}");
}

TEST_F(Desk, TheFolderButtonOpensTheDocumentsFolder) {
    op.refuseOpening = true;
    op.answers = {ResultFolder};
    const QString doc = temp + "/TmpFocuvia/Stat0.xlsx";
    ASSERT_TRUE(writeFile(doc, "PK"));
    ShowDocument(op, doc, "Situatie plati", temp, kept);
    // The refused attempt on the document is recorded too, then comes the folder of the kept copy
    // rather than Temp.
    EXPECT_EQ(op.opened, (QStringList{doc, kept}));
}

TEST_F(Desk, ASecondRefusedDocumentOfTheSameNameDoesNotReplaceTheFirst) {
    op.refuseOpening = true;
    const QString doc = temp + "/TmpFocuvia/Lege0.pdf";
    ASSERT_TRUE(writeFile(doc, "%PDF first"));
    ShowDocument(op, doc, "Legea 226/2021", temp, kept);
    // Same source path with new content, so the second call finds Lege0.pdf already taken in the
    // kept folder. The number goes before the extension and starts at 2.
    ASSERT_TRUE(writeFile(doc, "%PDF second"));
    const ShownDocument second = ShowDocument(op, doc, "Legea 226/2021", temp, kept);
    EXPECT_EQ(second.path, kept + "/Lege0 (2).pdf");
    EXPECT_EQ(readFile(kept + "/Lege0.pdf"), "%PDF first");
    EXPECT_EQ(readFile(kept + "/Lege0 (2).pdf"), "%PDF second");
}

TEST_F(Desk, ADocumentOutsideTempStaysWhereItIs) {
    op.refuseOpening = true;
    const QString form = folders.workplace().dataFile("C12.rtf");
    ASSERT_TRUE(writeFile(form, "{\\rtf1}"));
    const ShownDocument shown = ShowDocument(op, form, "Listare formular", temp, kept);
    EXPECT_EQ(shown.path, form);
    EXPECT_FALSE(QFileInfo::exists(kept));
    EXPECT_EQ(op.lastText(), QString(kNotOpened).arg(QDir::toNativeSeparators(form)));
}

TEST_F(Desk, AMissingFileIsNotHandedOver) {
    const ShownDocument shown = ShowDocument(op, temp + "/lipsa.rtf", "Listare Dispozitii", temp, kept);
    // An empty path is how a caller learns that there was no file; no message is shown.
    EXPECT_TRUE(shown.path.isEmpty());
    EXPECT_TRUE(op.opened.isEmpty());
    EXPECT_TRUE(op.messages.empty());
}

TEST(KeptDocumentsFolder, IsTheFocuviaSubfolderOfTheUsersDocuments) {
    EXPECT_EQ(QFileInfo(KeptDocumentsFolder()).fileName(), "Focuvia");
    // A folder under the working directory would also pass the name check above.
    EXPECT_NE(QDir::cleanPath(KeptDocumentsFolder()), QDir::cleanPath(QDir::currentPath() + "/Focuvia"));
}

TEST(UnusedTempFileName, NeverHandsOutAnExistingName) {
    TestFolders folders;
    const Workplace& w = folders.workplace();
    const QString first = UnusedTempFileName(w, "Lege", ".pdf");
    ASSERT_TRUE(writeFile(first, "%PDF held by a viewer"));
    const QString second = UnusedTempFileName(w, "Lege", ".pdf");
    EXPECT_NE(second, first);
    // The name is avoided, not freed by deleting the file that holds it.
    EXPECT_EQ(readFile(first), "%PDF held by a viewer");
}

}  // namespace
