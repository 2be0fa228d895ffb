/*
 * Builds the widget for a DCC chat form: a plain-text label, the output with its popup and find
 * shortcut, and the input line, plus Logging and Background entries in the frame's system menu.
 * The profile is fixed at construction, taken from the server window or, when there is none, the
 * active profile. The main form's profile signal then reapplies only the input line's style from
 * that stored profile.
 */
#include "ui/views/DCCChatView.h"

#include "dcc/DCCChatForm.h"
#include "session/ServerForm.h"
#include "settings/DataFolders.h"
#include "ui/frame/FrameMenus.h"
#include "ui/views/InputLineWidget.h"
#include "ui/views/PopupMenus.h"
#include "ui/views/TextScrollerWidget.h"
#include "ui/views/ViewParts.h"

#include <QLabel>
#include <QVBoxLayout>

QWidget* TDCCChatView::Create(TNimbalForm* form, QWidget* parent)
{
    auto* chat = qobject_cast<TDCCChatForm*>(form);
    return chat ? new TDCCChatView(chat, parent) : nullptr;
}

TDCCChatView::TDCCChatView(TDCCChatForm* form, QWidget* parent) : QWidget(parent), FForm(form)
{
    setObjectName(QStringLiteral("DCCChatWindow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FLabel = new QLabel(this);
    FLabel->setObjectName(QStringLiteral("WindowLabel"));
    FLabel->setTextFormat(Qt::PlainText);
    FLabel->setContentsMargins(6, 3, 6, 3);
    FLabel->setText(QString::fromStdString(form->WindowLabel));
    layout->addWidget(FLabel);
    FOutput = new TTextScrollerWidget(&form->Output, this);
    AddFindShortcut(this, FOutput);
    FOutput->setObjectName(QStringLiteral("Output"));
    layout->addWidget(FOutput, 1);
    AttachDCCChatPopup(form, FOutput);
    FInput = new TInputLineWidget(&form->Input, this);
    layout->addWidget(FInput);
    setFocusProxy(FInput);

    const TServerForm* server = form->ServerWindow();
    // Stored once, so the chat keeps this profile even if its server window later goes away;
    // ApplyProfile reads this value rather than the server's.
    FProfile = server ? server->Profile : ActiveProfile();
    FLoggingMenu = CreateLoggingMenu(this, QPointer<TChildForm>(form));
    FBackgroundMenu = CreateBackgroundMenu(this, QPointer<TChildForm>(form));
    FFrameMenus = new TFrameMenus(this, {FLoggingMenu->menuAction(), FBackgroundMenu->menuAction()});
    ApplyProfile();
    if (TMainForm* main = MainFormOf(form->MainForm()))
        connect(main, &TMainForm::ProfileChanged, this, &TDCCChatView::ApplyProfile);
    connect(form, &TChildForm::WindowLabelChanged, this, [this] {
        if (FForm)
            FLabel->setText(QString::fromStdString(FForm->WindowLabel));
    });
}

void TDCCChatView::ApplyProfile()
{
    const TServerForm* server = FForm ? FForm->ServerWindow() : nullptr;
    // With no server window no height adjustment is applied, and the stored profile still styles
    // the input line.
    StyleInputLine(FInput, FProfile, server ? server->Settings.EditHeightAdjust : 0, FForm ? FForm->MainForm() : nullptr);
}

QAction* TDCCChatView::Action(const QString& name) const
{
    return findChild<QAction*>(name);
}

bool TDCCChatView::StaysOnTop() const
{
    return FFrameMenus->StaysOnTop();
}

void TDCCChatView::ToggleStayOnTop()
{
    FFrameMenus->ToggleStayOnTop();
}
