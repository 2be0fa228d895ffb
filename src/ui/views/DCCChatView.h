#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class TDCCChatForm;
class TInputLineWidget;
class TNimbalForm;
class TTextScrollerWidget;

// The widget of a DCC chat window: the label with the partner and their address, the output
// and the input line.
class TDCCChatView : public QWidget
{
    Q_OBJECT
public:
    explicit TDCCChatView(TDCCChatForm* form, QWidget* parent = nullptr);

    // The view factory of the main window: a view for DCC chat windows.
    static QWidget* Create(TNimbalForm* form, QWidget* parent);

    QLabel* WindowLabel() const { return FLabel; }
    TTextScrollerWidget* Output() const { return FOutput; }
    TInputLineWidget* Input() const { return FInput; }

private:
    QPointer<TDCCChatForm> FForm;
    QLabel* FLabel = nullptr;
    TTextScrollerWidget* FOutput = nullptr;
    TInputLineWidget* FInput = nullptr;
};
