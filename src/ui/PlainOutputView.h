#pragma once

#include <QPlainTextEdit>

class TTextScroller;

// SEAM(output): shows a window's output as read-only coloured text until the painting widget
// of the text output control is on main; then that widget takes this one's place.
class TPlainOutputView : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TPlainOutputView(TTextScroller* output, QWidget* parent = nullptr);

private:
    void ShowNewLines();
    TTextScroller* FOutput;
    size_t FShown = 0; // lines ever added that are shown
};
