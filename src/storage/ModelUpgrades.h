// Models of the data folder that were shipped with faults: a copy whose bytes are those
// of a faulty shipped version is deleted, so that the start-up writes the corrected model
// in its place; a copy the office has edited is kept, and the office is told once what to
// correct in it. An office still holding the old .xls models is told once that the
// program uses the .xlsx ones.
#pragma once

#include "core/Workplace.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace focuvia {

// SERVER/MODELE of the shared settings file: the models' generation the office was last
// told about. Raised with every new set of corrected models.
inline constexpr qint64 kModelsGeneration = 1;

struct ModelNotice {
    QString file;     // the model's file name in the data folder
    QString message;  // for the operator ("\r" between lines)
    QString log;      // for the change log (at most 120 characters)
};

struct ModelUpgradeReport {
    QStringList replaced;        // file names deleted (written again by the extraction)
    QList<ModelNotice> notices;  // edited models kept, old .xls models found
};

// The SHA-256 digests (hex) of the faulty shipped versions of a model; empty when the
// model never had one.
QStringList faultyModelDigests(const QString& file);
// The SHA-256 digest of the version shipped now of a model that had faulty versions (a
// copy equal to it is never reported as edited); empty for other files. Whoever changes
// such a model changes this digest with it (a test holds them together).
QString currentModelDigest(const QString& file);

// Deletes every model whose bytes are a faulty shipped version (at every start: a restored
// backup may bring one back). When tell is set, also lists the edited faulty models and
// the old .xls models found, for the operator and the change log.
ModelUpgradeReport UpgradeModels(const Workplace& w, bool tell);

}  // namespace focuvia
