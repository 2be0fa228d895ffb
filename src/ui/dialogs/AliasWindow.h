#pragma once

#include "scripting/AliasEditor.h"

#include <QWidget>

#include <memory>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class TCommandHighlighter;
class TServerForm;

// The "Aliases" window: the entries of the alias file listed by name, the selected one's body
// in the editor beside them, errors of a script check below; Save writes the file and closes,
// Cancel closes without writing.
class TAliasWindow : public QWidget
{
    Q_OBJECT
public:
    explicit TAliasWindow(TServerForm* server, QWidget* parent = nullptr);

    // The one editor, opened for the server window (a new one when none is open).
    static TAliasWindow* Open(TServerForm* server);

    TAliasEditor& Editor() { return *FEditor; }
    QListWidget* List() const { return FList; }
    QPlainTextEdit* Body() const { return FBody; }
    QListWidget* Errors() const { return FErrors; }
    QLabel* Status() const { return FStatus; }
    TCommandHighlighter* Highlighter() const { return FHighlighter; }
    int Current() const { return FCurrent; }
    void Select(int index);

    void AddClicked();
    void AddScriptClicked();
    void DeleteClicked();
    void RenameClicked();
    void SaveScriptClicked();
    void CheckClicked();
    void RunClicked();
    void PrintClicked();
    void SaveClicked();
    void SaveAsClicked();
    void LoadClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Fill();
    void BodyChanged();
    void UpdateStatus();
    void UpdateButtons();
    void InsertCode(const QString& code);
    void ErrorActivated(int row);

    std::unique_ptr<TAliasEditor> FEditor;
    QListWidget* FList;
    QPlainTextEdit* FBody;
    QListWidget* FErrors;
    class QSplitter* FEditorSplit;
    QLabel* FStatus;
    TCommandHighlighter* FHighlighter;
    QPushButton* FSaveScript = nullptr;
    QPushButton* FCheck = nullptr;
    QPushButton* FRun = nullptr;
    int FCurrent = -1;
    bool FFilling = false;
};
