#pragma once

#include <QDialog>

class QTextBrowser;

// The user guide (shipped inside the program), opened at a section when one is named.
class THelpWindow : public QDialog
{
    Q_OBJECT
public:
    explicit THelpWindow(QWidget* parent = nullptr);
    // Shows the guide at a section ("" for the start): "commands", "scripts" ...
    void ShowSection(const QString& anchor);
    QTextBrowser* Browser() const { return FBrowser; }

private:
    QTextBrowser* FBrowser;
};

// The about box: the program, its version and home page, and what it is built with.
class TAboutDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutDialog(QWidget* parent = nullptr);
};
