// The office's editable document models in the data folder: their table, opening one for
// editing and bringing back its initial form.
#pragma once

#include "core/Workplace.h"

#include <QString>
#include <vector>

namespace focuvia {
class Operator;
}

namespace focuvia::docs {

struct ModelInfo {
    const char* file;  // in the data folder
    const char* name;  // the name used in messages
    const char* menu;  // the administration window's menu entry
};

// The eleven models in the order of the administration menu (the two application forms
// are the sub-entries of "Model Cerere").
const std::vector<ModelInfo>& models();
// By file name, without regard to case; nullptr when unknown.
const ModelInfo* findModel(const QString& file);

// The warning about square brackets, then the model handed to the desktop's default
// application. The operator's editor handles a model open elsewhere.
void EditModele(const Workplace& w, Operator& op, const ModelInfo& model);
// Asks, checks that the model is closed, writes the initial form and says so. true when
// the model was restored.
bool RefaModele(const Workplace& w, Operator& op, const ModelInfo& model);
// Deletes the model; a model still there afterwards, or open in the word processor (its
// lock file beside it), is reported as open and false is returned.
bool ModelClosed(Operator& op, const QString& path, const QString& name);

}  // namespace focuvia::docs
