#pragma once

#include "output/LogSearch.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// "Search logs...": finds text in the log files of a channel or nick over the days, newest day
// first. Results come in while the search runs, with a progress bar and a stop button; a double
// click opens that day's log at the line.
class TLogSearchDialog : public QDialog
{
    Q_OBJECT
public:
    TLogSearchDialog(const QString& logFolder, const QString& name, QWidget* parent = nullptr);

    void SetName(const QString& name);
    void Search();
    void Stop();
    // Opens result row in the log viewer; returns the viewer (tests look at it).
    QPlainTextEdit* OpenResult(int row);

    TLogSearch& Searcher() { return FSearch; }
    QListWidget* Results() const { return FResults; }
    QLineEdit* TextField() const { return FText; }

private:
    QString FLogFolder;
    TLogSearch FSearch;
    QLineEdit* FName;
    QLineEdit* FText;
    QLineEdit* FNick;
    QCheckBox* FCase;
    QCheckBox* FWord;
    QCheckBox* FRegex;
    QPushButton* FGo;
    QPushButton* FStop;
    QProgressBar* FProgress;
    QLabel* FStatus;
    QListWidget* FResults;
};
