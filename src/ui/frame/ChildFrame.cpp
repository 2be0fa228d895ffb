/*
 * Wraps one form's view in a subwindow of the main window's area and keeps it in step with the
 * form. The title follows the form's caption and visibility follows its shown flag. Maximising or
 * restoring the active frame is recorded on the main form, and minimising is turned into hiding.
 * Closing is handed to the form, whose removal then takes the frame away.
 */
#include "ui/frame/ChildFrame.h"

#include "app/MainForm.h"
#include "ui/platform/Icons.h"
#include "windows/NimbalForm.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QTimer>

TChildFrame::TChildFrame(TNimbalForm* form, QWidget* view, QWidget* parent) : QMdiSubWindow(parent), FForm(form)
{
    setWidget(view);
    // The main window deletes frames itself, later, when their form is removed, so a close must
    // never delete the frame.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QString::fromStdString(form->Caption()));
    setWindowIcon(KindIcon(form->TabKind()));
    connect(form, &TNimbalForm::CaptionChanged, this,
            [this] { setWindowTitle(QString::fromStdString(FForm->Caption())); });
    connect(form, &TNimbalForm::ShownChanged, this, [this] { setVisible(FForm->Shown()); });
}

void TChildFrame::changeEvent(QEvent* event)
{
    QMdiSubWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && mdiArea() && mdiArea()->activeSubWindow() == this &&
        FForm->MainForm())
        FForm->MainForm()->ActiveChildMaximized = isMaximized();
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        // These windows are hidden instead of minimised; leave the state change first.
        QTimer::singleShot(0, this, [this] {
            setWindowState(windowState() & ~Qt::WindowMinimized);
            FForm->HideWindow();
        });
    }
}

void TChildFrame::closeEvent(QCloseEvent* event)
{
    // The form decides; its removal takes this frame away.
    event->ignore();
    if (FForm->CloseQuery())
        FForm->Close();
}
