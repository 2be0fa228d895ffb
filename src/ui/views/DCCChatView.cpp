#include "ui/views/DCCChatView.h"

#include "dcc/DCCChatForm.h"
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
    connect(form, &TChildForm::WindowLabelChanged, this, [this] {
        if (FForm)
            FLabel->setText(QString::fromStdString(FForm->WindowLabel));
    });
}
