#pragma once

#include <QMdiSubWindow>

class TNimbalForm;

// The frame of a server or child window inside the main window: its caption follows the
// form, minimising hides it (its tab brings it back), closing closes the form.
class TChildFrame : public QMdiSubWindow
{
    Q_OBJECT
public:
    TChildFrame(TNimbalForm* form, QWidget* view, QWidget* parent = nullptr);
    TNimbalForm* Form() const { return FForm; }

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    TNimbalForm* FForm;
};
