// The shipped models: every placeholder typed as the filling expects, rendering in
// LibreOffice, and the administration's edit and restore of a model.
#include "documents/Models.h"
#include "documents/DocsFixture.h"
#include "support/LibreOffice.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

using namespace focuvia;
using namespace focuvia::docs;
using namespace focuvia::test;

namespace {

// Checks the model files at three points: as shipped, after filling and under administration. The
// first test searches each model for the placeholders listed in a table of expected texts. The
// second converts the golden documents with LibreOffice and looks at page counts and leftover
// markers. The remaining tests cover the lookup of models by file name and use the fixture's data
// folder to edit and restore them, with the operator's answers set beforehand.
struct ModelCase {
    const char* file;
    QStringList placeholders;  // as typed in the model
};

// Numbers a placeholder pattern with both ends included: 1 to 4 on [CNPC%1] gives [CNPC1] up to
// [CNPC4].
QStringList range(const char* pattern, int from, int to) {
    QStringList out;
    for (int n = from; n <= to; ++n) out << QString(pattern).arg(n);
    return out;
}

// The table is built on the first call and kept, so the returned reference stays valid. Spelling
// matters in it: [LOC] and [Loc] are separate entries, because the search below distinguishes
// case.
const std::vector<ModelCase>& modelCases() {
    static const std::vector<ModelCase> cases{
        {"Stabilire.rtf",
         {"[JUDET]", "[LOC]", "[NR]", "[DATA]", "[dlui]", "[Nume]", "[Domiciliu]", "[LocArt]", "[Loc]", "[NrCerere]",
          "[DataCerere]", "[LOCART]", "[PRIMAR]", "[Data01]", "[CuAjut]", "[Suma]", "[Perioada]", "[SL]", "[SumaL]",
          "[SG]", "[SumaG]", "[SE]", "[SumaE]", "[ST]", "[SumaT]", "[CNP]", "[Judet]", "[SECRETAR]"}},
        {"Modificare.rtf",
         {"[JUDET]", "[LOC]", "[NR]", "[DATA]", "[TipLoc]", "[Loc]", "[dlui]", "[Nume]", "[Domiciliu]", "[NrCerere]",
          "[DataCerere]", "[LocArt]", "[LOCART]", "[PRIMAR]", "[Data01]", "[SUMA]", "[CNP]", "[Judet]", "[SECRETAR]"}},
        {"Incetare.rtf",
         {"[JUDET]", "[TIPLOC]", "[LOC]", "[NR]", "[DATA]", "[tiploc]", "[Loc]", "[Dlui]", "[NUME]", "[NRCERERE]",
          "[DATACERERE]", "[PRIMAR]", "[LOCART]", "[Domiciliu]", "[Judet]", "[CNP]", "[Motiv]", "[dlui]", "[Nume]",
          "[Data]", "[SECRETAR]"}},
        {"Respingere.rtf",
         {"[JUDET]", "[TIPLOC]", "[LOC]", "[NR]", "[DATA]", "[tiploc]", "[Loc]", "[Dlui]", "[NUME]", "[NRCERERE]",
          "[DATACERERE]", "[PRIMAR]", "[LOCART]", "[Domiciliu]", "[Judet]", "[CNP]", "[Motiv]", "[dlui]", "[Nume]",
          "[SECRETAR]"}},
        {"Referat.rtf",
         {"[JUDET]", "[LOCALIT]", "[NRCERERE]", "[DATACERERE]", "[dlui]", "[NUME]", "[Domiciliu]", "[SUMA]",
          "[TOTAL]", "[SupL]", "[SupG]", "[SupT]", "[SupE]", "[Director]", "[Intocmit]"}},
        {"ModCerere.rtf",
         {"[UAT]", "[NUME]", "[PRENUME]", "[CNP]", "[AI]", "[SU]", "[ST]", "[FURNT]", "[CODCLT]", "[SG]", "[FURNG]",
          "[CODCLG]", "[PODG]", "[SE]", "[FURNE]", "[CODCLE]", "[PODE]", "[SL]", "[TVENIT]", "[VENITM]", "[DATACERE]",
          "[NumeP]", "terminoiu"}},
        {"ModCerereS.rtf",
         {"[UAT]", "[NUME]", "[PRENUME]", "[CNP]", "[AI]", "[SU]", "[ST]", "[FURNT]", "[CODCLT]", "[SG]", "[FURNG]",
          "[CODCLG]", "[PODG]", "[SE]", "[FURNE]", "[CODCLE]", "[PODE]", "[SL]", "[TVENIT]", "[DataCere]",
          "terminoiu"}},
        {"ModelAncheta2.rtf",
         QStringList{"[UAT]", "[DataAzi]", "[Nr_Cere]", "[DataCere]", "[NUME]", "[PRENUME]", "[CNP]", "[Adresa]",
                     "[Localitatea]", "[Judet]", "[Nr_Membri]", "[Nr_Copii]", "[NUMEP]", "[PRENUMEP]", "[CNPP]",
                     "[VENITP]", "[TVENIT]", "[VENITM]", "terminoiu"} +
             range("[NUMEC%1]", 1, 4) + range("[PRENUMEC%1]", 1, 4) + range("[CNPC%1]", 1, 4) +
             range("[NUMEA%1]", 1, 4) + range("[PRENUMEA%1]", 1, 4) + range("[CNPA%1]", 1, 4) +
             range("[VENITA%1]", 1, 4)},
    };
    return cases;
}

TEST(ShippedModels, HoldEveryPlaceholderAsTypedOnOneLine) {
    for (const ModelCase& c : modelCases()) {
        SCOPED_TRACE(c.file);
        const QByteArray bytes = readFile(shippedModel(c.file));
        ASSERT_FALSE(bytes.isEmpty());
        // A plain byte search finds a placeholder only if its characters stand together. An editor
        // that puts formatting codes or a line break inside the brackets splits it, and the check
        // fails even though the page looks the same.
        for (const QString& ph : c.placeholders) EXPECT_TRUE(bytes.contains(ph.toLatin1())) << ph.toStdString();
        // the form models end with their trailing data after the marker
        if (c.placeholders.contains("terminoiu")) {
            // The search for a bracket starts at the marker, so a placeholder moved behind it is
            // reported.
            const qsizetype marker = bytes.indexOf("terminoiu");
            EXPECT_EQ(bytes.indexOf('[', marker), -1);
        }
    }
}

// The filled documents pinned by the golden files render in LibreOffice: one page per
// application, and no placeholder left.
TEST(ShippedModels, FilledDocumentsRenderInLibreOffice) {
    TestFolders folders;
    QStringList inputs;
    QDirIterator it(QStringLiteral(FOCUVIA_TEST_DATA) + "/documents/golden", {"*.rtf"});
    while (it.hasNext()) inputs << it.next();
    ASSERT_GE(inputs.size(), 8);
    // Two conversions of the same documents serve different checks: the PDF gives the number of
    // pages, the plain text shows what a reader would see, without RTF codes.
    for (const QString& filter : {QString("pdf"), QString("txt:Text (encoded):UTF8")}) {
        const Conversion c = convertWithOffice(inputs, filter, folders.path("out"));
        // The skip leaves the whole test, so nothing below runs without converted files.
        if (c.skipped) GTEST_SKIP() << "LibreOffice is not installed";
        ASSERT_TRUE(c.ok) << c.error.toStdString();
    }
    // Keyed by the golden file's base name, which the converted files keep. Three dispositions,
    // numbers 5 to 7, make three pages, and the two without a number make two.
    const std::map<QString, int> pages{{"stabilire_5_7", 3}, {"modificare_0_0", 2}, {"respingere", 1},
                                       {"incetare", 1}, {"referat_3_3", 1}, {"cerere_completa", 1},
                                       {"cerere_prescurtata", 1}, {"ancheta", 1}};
    // The last character class keeps the /Pages nodes of the PDF page tree out of the count,
    // leaving one match for each page object.
    const QRegularExpression page("/Type\\s*/Page[^s]");
    for (const auto& [name, count] : pages) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray pdf = readFile(folders.path("out/" + name + ".pdf"));
        ASSERT_FALSE(pdf.isEmpty());
        EXPECT_EQ(QString::fromLatin1(pdf).count(page), count);
        const QString text = QString::fromUtf8(readFile(folders.path("out/" + name + ".txt")));
        ASSERT_FALSE(text.isEmpty());
        // Any opening bracket counts as a leftover, so the golden documents must not contain one
        // in their ordinary text either.
        EXPECT_FALSE(text.contains('[')) << text.toStdString();
        EXPECT_FALSE(text.contains("terminoiu"));
    }
}

class ModelAdmin : public DocsFixture {};

TEST_F(ModelAdmin, EditWarnsThenOpensTheModel) {
    // The lookup ignores case, and the path opened below has the spelling of the model table, not
    // the one asked for. The result is dereferenced directly, which needs a name that exists,
    // since an unknown one gives a null pointer.
    EditModele(w, op, *findModel("referat.RTF"));
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].title, "Modificare formulare");
    EXPECT_EQ(op.messages[0].text, "Dupa modificare, apasati SAVE!\rNu modificati textul dintre parantezele patrate!\r"
                                   "Parantezele patrate vor fi inlocuite cu valori la listare!");
    EXPECT_EQ(op.opened, QStringList{w.dataFile("Referat.rtf")});
}

TEST_F(ModelAdmin, RestoreReplacesAClosedModelOnly) {
    const ModelInfo& stab = *findModel("Stabilire.rtf");
    // Text unlike the shipped model makes it visible whether the restore has touched the file.
    writeFile(w.dataFile("Stabilire.rtf"), "editat");
    // Refusing the question returns false and keeps the edited model.
    op.answers = {ResultNu};
    EXPECT_FALSE(RefaModele(w, op, stab));
    EXPECT_EQ(readFile(w.dataFile("Stabilire.rtf")), "editat");
    EXPECT_EQ(op.messages[0].title, "Refacere model");
    EXPECT_EQ(op.messages[0].text,
              "Doriti readucerea modelului de Dispozitie Stabilire la forma initiala?\r( Acesta trebuie sa fie inchis! )");

    // After a yes the file must equal the shipped one byte for byte, not merely exist.
    op.answers = {ResultDa};
    EXPECT_TRUE(RefaModele(w, op, stab));
    EXPECT_EQ(readFile(w.dataFile("Stabilire.rtf")), readFile(shippedModel("Stabilire.rtf")));
    EXPECT_EQ(op.messages.back().title, "Refacere Model");
    EXPECT_EQ(op.lastText(), "\rModelul de Dispozitie Stabilire a fost refacut!");

    // The same yes is given here, but the lock file marks the model as open. The restore returns
    // false, asks the operator to close it and leaves the edits in place.
    writeFile(w.dataFile("Referat.rtf"), "editat");
    writeFile(w.dataFile(".~lock.Referat.rtf#"), "lock");
    op.answers = {ResultDa};
    EXPECT_FALSE(RefaModele(w, op, *findModel("Referat.rtf")));
    EXPECT_EQ(op.messages.back().title, "Initializare model");
    EXPECT_EQ(op.lastText(), "\rModelul de Referat este deschis!\rInchideti-l si mai incercati odata!");
    EXPECT_EQ(readFile(w.dataFile("Referat.rtf")), "editat");
}

TEST(ModelTable, ElevenModelsByFileName) {
    EXPECT_EQ(models().size(), 11u);
    EXPECT_EQ(QString(findModel("modcerere.rtf")->name), "Cerere completa");
    EXPECT_EQ(QString(findModel("STABILIREU.xlsx")->menu), "Model Dispozitie Unica Stabilire");
    // An unknown name gives a null pointer, so callers have to test the result before using it.
    EXPECT_EQ(findModel("Lipsa.rtf"), nullptr);
    // Every model of the menu is one the program ships, so that its restore has a form to bring back.
    for (const ModelInfo& m : models()) EXPECT_TRUE(QFileInfo::exists(shippedModel(m.file))) << m.file;
}

// The calculation sheet's model is edited and restored from the menu like the others.
TEST_F(ModelAdmin, TheCalculationSheetModelIsRestoredLikeTheOthers) {
    const ModelInfo* sheet = findModel("fisacalcul.rtf");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(QString(sheet->menu), "Model Fisa de calcul");
    // The fixture does not copy this model, so the test puts an edited one in place itself. The
    // comparison afterwards then proves that the restore replaced it.
    writeFile(w.dataFile("FisaCalcul.rtf"), "editat");
    op.answers = {ResultDa};
    EXPECT_TRUE(RefaModele(w, op, *sheet));
    EXPECT_EQ(readFile(w.dataFile("FisaCalcul.rtf")), readFile(shippedModel("FisaCalcul.rtf")));
    EXPECT_EQ(op.lastText(), "\rModelul de Fisa de calcul a fost refacut!");
}

}  // namespace
