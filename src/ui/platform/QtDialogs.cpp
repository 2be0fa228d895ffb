/*
 * Implements the program's dialogs with Qt's stock message, input, file and colour dialogs, plus
 * the program's own connection and DCC dialogs. Each one is parented by Parent(), and strings
 * cross over through Q. File queries turn an empty result into no answer through Chosen, and they
 * get their starting path from StartIn.
 */
#include "ui/platform/QtDialogs.h"

#include "Version.h"
#include "ui/dialogs/DCCRequestDialog.h"
#include "ui/dialogs/FormattingKeys.h"
#include "ui/dialogs/NewConnectionDialog.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace {

// The active window, else the main window, so questions never float unowned.
QWidget* Parent()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QMainWindow") && w->isVisible())
            return w;
    return nullptr;
}

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

std::optional<std::string> Chosen(const QString& file)
{
    if (file.isEmpty())
        return std::nullopt;
    return file.toStdString();
}

QString StartIn(const TFileQuery& query)
{
    // With no file name the dialog opens at the folder; otherwise it opens at folder/name, or at
    // the bare name when no folder is given.
    if (query.FileName.empty())
        return Q(query.Folder);
    return Q(query.Folder.empty() ? query.FileName : query.Folder + "/" + query.FileName);
}

} // namespace

void TQtDialogs::ShowMessage(const std::string& text)
{
    QMessageBox::information(Parent(), QStringLiteral(NIMBAL_PRODUCT), Q(text));
}

TDialogs::TAnswer TQtDialogs::Ask(const std::string& title, const std::string& text, bool withCancel)
{
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
    if (withCancel)
        buttons |= QMessageBox::Cancel;
    // Closing the box or pressing Cancel lands in the default branch, so anything but Yes or No
    // counts as cancel.
    switch (QMessageBox::question(Parent(), Q(title), Q(text), buttons)) {
    case QMessageBox::Yes:
        return mrYes;
    case QMessageBox::No:
        return mrNo;
    default:
        return mrCancel;
    }
}

bool TQtDialogs::InputQuery(const std::string& title, const std::string& prompt, std::string& value)
{
    QInputDialog dialog(Parent());
    dialog.setWindowTitle(Q(title));
    dialog.setLabelText(Q(prompt));
    dialog.setTextValue(Q(value));
    // A message or a name typed here takes the same Ctrl formatting keys as the input line.
    if (auto* edit = dialog.findChild<QLineEdit*>())
        AcceptFormattingKeys(edit);
    // On cancel, value keeps what the caller passed in.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    value = dialog.textValue().toStdString();
    return true;
}

std::optional<std::string> TQtDialogs::OpenFileName(const TFileQuery& query)
{
    return Chosen(QFileDialog::getOpenFileName(Parent(), Q(query.Title), StartIn(query), Q(query.Filter)));
}

std::optional<std::string> TQtDialogs::ChooseFolder(const TFileQuery& query)
{
    return Chosen(QFileDialog::getExistingDirectory(Parent(), Q(query.Title), StartIn(query)));
}

std::optional<std::string> TQtDialogs::SaveFileName(const TFileQuery& query)
{
    QFileDialog dialog(Parent(), Q(query.Title), StartIn(query), Q(query.Filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(Q(query.DefaultExt));
    // An accepted dialog with no selection is treated like a cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first().toStdString();
}

bool TQtDialogs::NewConnection(TNewConnection& model)
{
    TNewConnectionDialog dialog(model, Parent());
    return dialog.exec() == QDialog::Accepted;
}

std::optional<uint32_t> TQtDialogs::PickColour(uint32_t initial)
{
    // The colour is packed as 0x00BBGGRR with red in the low byte: 0x00336699 gives red 0x99,
    // green 0x66 and blue 0x33.
    const QColor start(int(initial & 0xFF), int((initial >> 8) & 0xFF), int((initial >> 16) & 0xFF));
    const QColor chosen = QColorDialog::getColor(start, Parent());
    if (!chosen.isValid())
        return std::nullopt;
    // Repacked in the same byte order the input used.
    return uint32_t(chosen.red()) | uint32_t(chosen.green()) << 8 | uint32_t(chosen.blue()) << 16;
}

TDialogs::TDCCAnswer TQtDialogs::DCCFileRequest(TDCCRequest& request)
{
    TDCCRequestDialog dialog(request, true, Parent());
    return dialog.Run();
}

TDialogs::TDCCAnswer TQtDialogs::DCCChatRequest(const TDCCRequest& request)
{
    // The dialog takes the request by non-const reference, so a chat request gets a copy and the
    // caller's stays untouched; the second argument is true for a file request and false here.
    TDCCRequest copy = request;
    TDCCRequestDialog dialog(copy, false, Parent());
    return dialog.Run();
}

bool TQtDialogs::DCCSendFiles(TDCCSendQuery& query)
{
    TDCCSendDialog dialog(query, Parent());
    return dialog.Run();
}
