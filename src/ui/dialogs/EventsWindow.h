#pragma once

#include "events/EventsEditor.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class TServerForm;

// The "Automated Events & Controls" window: the levels in a sorted check list (the check is the
// level's switch), the selected level's user masks and its event lines (one per editor line),
// the switch of all events; Save writes the file and closes, Cancel closes without writing.
class TEventsWindow : public QWidget
{
    Q_OBJECT
public:
    explicit TEventsWindow(TServerForm* server, QWidget* parent = nullptr);

    // The one editor, opened for the server window (a new one when none is open).
    static TEventsWindow* Open(TServerForm* server);

    TEventsEditor& Editor() { return *FEditor; }
    QListWidget* Levels() const { return FLevels; }
    QListWidget* Users() const { return FUsers; }
    QPlainTextEdit* Events() const { return FEvents; }
    // The lines that never run and why, for the selected level (empty when all can run).
    QLabel* Problems() const { return FProblems; }
    QCheckBox* EnabledBox() const { return FEnabled; }
    int Current() const { return FCurrent; }
    void Select(int index);

    void AddClicked();
    void DeleteClicked();
    void RenameClicked();
    void AddUserClicked();
    void EditUserClicked();
    void DeleteUserClicked();
    void LoadClicked();
    void SaveClicked();
    void SaveAsClicked();

private:
    void Fill();
    void FillLevel();
    void LevelChecked(int row);
    void EventsChanged();
    void UpdateStatus();
    void MarkProblems();

    std::unique_ptr<TEventsEditor> FEditor;
    QListWidget* FLevels;
    QListWidget* FUsers;
    QPlainTextEdit* FEvents;
    QCheckBox* FEnabled;
    QLabel* FStatus;
    QLabel* FProblems;
    int FCurrent = -1;
    bool FFilling = false;
};
