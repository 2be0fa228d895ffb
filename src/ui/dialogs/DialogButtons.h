/*
 * Makes an OK and Cancel button box owned by the dialog, with accepted and rejected wired to the
 * dialog's accept and reject, so exec returns Accepted or Rejected.
 */
#pragma once

#include <QDialog>
#include <QDialogButtonBox>

// OK and Cancel, accepting and rejecting the dialog.
inline QDialogButtonBox* OkCancelButtons(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}
