#pragma once

#include "windows/InputLine.h"

#include <QPlainTextEdit>
#include <QPointer>

class QMenu;
class TSpellHighlighter;

// Shows a TInputLine: one line high (five in multi-line mode), Ctrl keys insert formatting
// codes, Enter, Tab, Up, Down, Page Up and Page Down act when released, the right button
// opens the input menu, and pasting prefers the clipboard's formatted text.
class TInputLineWidget : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TInputLineWidget(TInputLine* model, QWidget* parent = nullptr);

    TInputLine* Model() const { return FModel; }
    // The input menu ("Undo" ... "Multi-line Edit").
    QMenu* Menu() const { return FMenu; }
    // Extra pixels of height ([Misc] EditHeightAdjust).
    void SetHeightAdjust(int pixels);
    // Spell checking of what is typed ("Spelling" in the profile; off until set up).
    TSpellHighlighter* Spelling() const { return FSpelling; }
    // The menu the right button opens at a text position: suggestions and "Add to
    // dictionary" first when the word there is misspelt, then the input menu.
    QMenu* MenuAt(int position);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    bool focusNextPrevChild(bool next) override;
    void changeEvent(QEvent* event) override;

private:
    void PushText();
    void PullText();
    void UpdateHeight();
    void CreateMenu();

    QPointer<TInputLine> FModel;
    QMenu* FMenu = nullptr;
    QMenu* FSpellMenu = nullptr;
    TSpellHighlighter* FSpelling = nullptr;
    int FHeightAdjust = 0;
    bool FPulling = false;
};
