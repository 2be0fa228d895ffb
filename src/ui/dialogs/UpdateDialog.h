#pragma once

#include <QDialog>

class QCheckBox;
class QPlainTextEdit;

// The window that offers a newer version: its notes, "Don't show this again" and the buttons
// that open the download in the browser.
class TUpdateDialog : public QDialog
{
    Q_OBJECT
public:
    TUpdateDialog(const QString& notes, const QString& downloadUrl, QWidget* parent = nullptr);

    QPlainTextEdit* Notes() const { return FNotes; }
    QCheckBox* DontShowAgain() const { return FDontShow; }

protected:
    void done(int result) override;

private:
    QString FDownloadUrl;
    QPlainTextEdit* FNotes;
    QCheckBox* FDontShow;
};
