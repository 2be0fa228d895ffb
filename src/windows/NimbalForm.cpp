/*
 * Implements the shared window base: each setter changes state only when the value differs, then
 * emits a signal or asks the main window to repaint the tabs. Output changes feed NoteActivity,
 * which flags activity only in windows that are not the active one. Close marks the window closed
 * and leaves the main window's lists. It then either hands a child window to its link to free once
 * a pending wait ends, or schedules deletion through the event loop.
 */
#include "windows/NimbalForm.h"

#include "windows/ServerLink.h"
#include "windows/WindowHost.h"

TNimbalForm::TNimbalForm(TWindowHost* mainForm, TTabKind kind, TServerForm* server, TServerLink* link,
                         QObject* parent)
    : QObject(parent), FMainForm(mainForm), FServer(server), FLink(link), FKind(kind)
{
    // Every output change counts as activity first, so the tab flag is set before the view hears
    // of the new line.
    Output.OnChange = [this](TTextScroller*) {
        NoteActivity();
        Q_EMIT OutputChanged();
    };
    // The scroller asks for the nick at each use; a detached DCC chat has no link and gets an
    // empty nick.
    Output.OwnNick = [this] { return FLink ? FLink->MyNick() : std::string(); };
}

TNimbalForm::~TNimbalForm()
{
    // Also runs when the window is destroyed without Close, for example as a child of a freed
    // server window.
    if (FMainForm)
        FMainForm->RemoveWindow(this);
}

TServerForm* TNimbalForm::ServerWindow() const
{
    return FServer;
}

void TNimbalForm::SetCaption(const std::string& caption)
{
    if (caption == FCaption)
        return;
    FCaption = caption;
    Q_EMIT CaptionChanged();
}

void TNimbalForm::SetActivity(bool activity)
{
    if (activity == FActivity)
        return;
    FActivity = activity;
    if (FMainForm)
        FMainForm->RepaintTabs();
}

void TNimbalForm::SetShown(bool shown)
{
    if (shown == FShown)
        return;
    FShown = shown;
    Q_EMIT ShownChanged();
    if (FMainForm)
        FMainForm->RepaintTabs();
}

void TNimbalForm::NoteActivity()
{
    // Without a main window nothing is flagged.
    if (FMainForm && FMainForm->ActiveWindow() != this)
        SetActivity(true);
}

void TNimbalForm::ShowWindow()
{
    SetShown(true);
    Q_EMIT ShowRequested();
    if (FMainForm)
        FMainForm->ActivateWindow(this, true);
}

void TNimbalForm::HideWindow()
{
    SetShown(false);
}

void TNimbalForm::Close()
{
    FClosed = true;
    if (FMainForm)
        FMainForm->RemoveWindow(this);
    // A server window is never handed to the link; a child returns here when the link keeps it
    // until its wait ends, and is otherwise deleted from the event loop.
    if (FLink && FKind != tkServer && FLink->FreeAfterWaits(this))
        return;
    deleteLater();
}

void TNimbalForm::TypeLine(const std::string& text)
{
    // This base version drops a server window's line; a child's line goes to the link, addressed
    // by its WindowName.
    if (FLink && FKind != tkServer)
        FLink->TypeLineFor(WindowName, text);
}
