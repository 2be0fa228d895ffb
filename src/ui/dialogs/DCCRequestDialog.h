#pragma once

#include "platform/Dialogs.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

// "DCC File Request" and "DCC Chat Request": who offers what, with "Ignore User", "Accept"
// and "Decline". The file request also picks where to save and may switch off its warning.
class TDCCRequestDialog : public QDialog
{
    Q_OBJECT
public:
    TDCCRequestDialog(TDCCRequest& request, bool file, QWidget* parent = nullptr);

    TDialogs::TDCCAnswer Answer() const { return FAnswer; }
    // Runs the dialog and writes the choices back into the request.
    TDialogs::TDCCAnswer Run();

private:
    void Browse();

    TDCCRequest& FRequest;
    bool FFile;
    TDialogs::TDCCAnswer FAnswer = TDialogs::daDecline;
    QLineEdit* FSaveAs = nullptr;
    QCheckBox* FDontShow = nullptr;
};

// The DCC file sender: a nick, one or more files and the turbo switch.
class TDCCSendDialog : public QDialog
{
    Q_OBJECT
public:
    TDCCSendDialog(TDCCSendQuery& query, QWidget* parent = nullptr);
    bool Run();

private:
    TDCCSendQuery& FQuery;
    QLineEdit* FNick = nullptr;
    QLineEdit* FFiles = nullptr;
    QCheckBox* FTurbo = nullptr;
};
