#include "windows/NimbalForm.h"

#include "app/MainForm.h"
#include "session/ServerForm.h"

TNimbalForm::TNimbalForm(TMainForm* mainForm, TTabKind kind, TServerForm* server, QObject* parent)
    : QObject(parent), FMainForm(mainForm), FServer(server), FKind(kind)
{
    Output.OnChange = [this](TTextScroller*) {
        NoteActivity();
        Q_EMIT OutputChanged();
    };
}

TNimbalForm::~TNimbalForm()
{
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
    if (FServer && FServer != this && FServer->FreeAfterWaits(this))
        return;
    deleteLater();
}

void TNimbalForm::TypeLine(const std::string& text)
{
    if (FServer && FServer != this)
        FServer->TypeLineFor(WindowName, text);
}
