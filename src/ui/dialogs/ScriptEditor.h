#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// A small editor for script files: open and save in the script folder, check (compile), run
// in the active server window, stop running scripts. An error marks its line and shows the
// message with line and position.
class TScriptEditor : public QWidget
{
    Q_OBJECT
public:
    explicit TScriptEditor(QWidget* parent = nullptr);

    // The one editor of the program (made when first asked for).
    static TScriptEditor* Instance();

    bool Open(const QString& file);
    bool Save();
    // Compiles the text; true when it has no error (else the error is marked).
    bool Check();
    // Runs the text in the active server window (saving it first when it has a file name) and
    // says in the status line what happened.
    void Run();
    void MarkError(int line, int position, const QString& message);
    void ClearMark();

    QPlainTextEdit* Editor() const { return FEditor; }
    QLabel* StatusLabel() const { return FStatus; }
    int MarkedLine() const { return FMarkedLine; }
    const QString& FileName() const { return FFile; }
    void SetFileName(const QString& file);

private:
    void OpenClicked();
    void SaveAsClicked();

    QPlainTextEdit* FEditor;
    QLabel* FStatus;
    QString FFile;
    int FMarkedLine = 0;
};
