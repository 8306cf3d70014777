// The "&Am ales" / "&Renunt" row at the foot of the report dialogs, on the right.
#pragma once

#include <QBoxLayout>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

namespace focuvia {

// Adds the row to layout; Renunt rejects the dialog, the caller connects Am ales, which
// is returned.
inline QPushButton* addChooseButtons(QDialog* dialog, QBoxLayout* layout) {
    auto* choose = new QPushButton("&Am ales", dialog);
    auto* cancel = new QPushButton("&Renunt", dialog);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(choose);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return choose;
}

}  // namespace focuvia
