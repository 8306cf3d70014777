// Editing and restoring the document models.
#include "documents/Models.h"

#include "core/DesktopDocument.h"
#include "core/Embedded.h"
#include "core/Operator.h"
#include "documents/rtf/RTFReplace.h"

#include <QFile>
#include <QFileInfo>

namespace focuvia::docs {

// Keeps the fixed table of document models and lets the operator edit one or bring back its
// initial form. Editing shows a warning and hands the file to the desktop; restoring asks first,
// deletes the file through ModelClosed and then has extractModels write it again. The table is
// built on the first call and lives as long as the program, so references and pointers into it
// stay valid.
const std::vector<ModelInfo>& models() {
    static const std::vector<ModelInfo> all{
        {"ModCerere.rtf", "Cerere completa", "Forma completa"},
        {"ModCerereS.rtf", "Cerere prescurtata", "Forma prescurtata"},
        {"ModelAncheta2.rtf", "Ancheta", "Model Ancheta"},
        {"Referat.rtf", "Referat", "Model Referat"},
        {"Stat.xlsx", "Stat de plata", "Stat de plata"},
        {"StabilireU.xlsx", "Dispozitie Stabilire Unica", "Model Dispozitie Unica Stabilire"},
        {"Stabilire.rtf", "Dispozitie Stabilire", "Model Dispozitie Separata Stabilire"},
        {"Modificare.rtf", "Dispozitie Modificare", "Model Dispozitie de Modificare"},
        {"Incetare.rtf", "Dispozitie Incetare", "Model Dispozitie Incetare"},
        {"Respingere.rtf", "Dispozitie Respingere", "Model Dispozitie Respingere"},
        {"FisaCalcul.rtf", "Fisa de calcul", "Model Fisa de calcul"},
    };
    return all;
}

// "referat.RTF" finds the entry of Referat.rtf. The pointer leads into the static table, so the
// caller must not delete it.
const ModelInfo* findModel(const QString& file) {
    for (const ModelInfo& m : models())
        if (file.compare(QLatin1String(m.file), Qt::CaseInsensitive) == 0) return &m;
    return nullptr;
}

void EditModele(const Workplace& w, Operator& op, const ModelInfo& model) {
    op.message("Modificare formulare",
               "Dupa modificare, apasati SAVE!\rNu modificati textul dintre parantezele patrate!\r"
               "Parantezele patrate vor fi inlocuite cu valori la listare!",
               BtnOK, KindWarning);
    ShowDocument(op, w.dataFile(model.file), "Modificare formulare", w.tempFolder);
}

// More than a test: true means the file has been removed, so the caller has to write the model
// again afterwards, as RefaModele does.
bool ModelClosed(Operator& op, const QString& path, const QString& name) {
    if (!rtf::removeUnlessOpen(path)) {
        op.message("Initializare model",
                   "\rModelul de " + name + " este deschis!" + "\r" + "Inchideti-l si mai incercati odata!",
                   BtnOK, KindError);
        return false;
    }
    return true;
}

bool RefaModele(const Workplace& w, Operator& op, const ModelInfo& model) {
    const QString name = QString::fromLatin1(model.name);
    // Any answer other than Da returns before the model is touched.
    if (op.message("Refacere model",
                   "Doriti readucerea modelului de " + name + " la forma initiala?" + "\r" +
                       "( Acesta trebuie sa fie inchis! )",
                   BtnDa | BtnNu, KindQuestion) != ResultDa)
        return false;
    if (!ModelClosed(op, w.dataFile(model.file), name)) return false;
    // It receives the workplace but not the chosen model; the deletion just above is the only step
    // that singles that model out, so it has to come first.
    extractModels(w);
    op.message("Refacere Model", "\rModelul de " + name + " a fost refacut!", BtnOK, KindInfo);
    return true;
}

}  // namespace focuvia::docs
