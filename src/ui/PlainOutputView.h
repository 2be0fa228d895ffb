#pragma once

#include <QPlainTextEdit>

class TPlainOutput;

// SEAM(output): shows a window's output as read-only text until the painting widget of the
// text output control is on main; then that widget takes this one's place.
class TPlainOutputView : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TPlainOutputView(TPlainOutput* output, QWidget* parent = nullptr);

private:
    void AppendLast();
    void AppendLine(int index);
    TPlainOutput* FOutput;
};
