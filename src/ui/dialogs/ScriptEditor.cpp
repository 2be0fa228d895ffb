/*
 * The script editor window: a fixed-width, non-wrapping text edit, a row of buttons and a status
 * label. Open and Save move the text as UTF-8 between the editor and FFile. Check compiles through
 * TScriptHost and marks the first error. Run checks, saves a named text, then runs it in the
 * script host of the main form's active server window. While the run lasts, ScriptFailed errors
 * reported under the same script name are marked too. FMarkedLine records a marked error, and any
 * edit of the text removes the mark.
 */
#include "ui/dialogs/ScriptEditor.h"

#include "app/MainForm.h"
#include "scripting/ScriptHost.h"
#include "session/ServerForm.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

TScriptEditor::TScriptEditor(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("ScriptEditor"));
    setWindowTitle(QStringLiteral("Script editor"));
    resize(640, 480);
    FEditor = new QPlainTextEdit;
    FEditor->setObjectName(QStringLiteral("ScriptText"));
    FEditor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    FEditor->setLineWrapMode(QPlainTextEdit::NoWrap);
    FStatus = new QLabel;
    FStatus->setObjectName(QStringLiteral("ScriptStatus"));
    FStatus->setWordWrap(true);
    // Only a marked error is cleared, so ordinary typing does no extra work. setPlainText in Open
    // also emits textChanged, so loading a file removes an old mark.
    connect(FEditor, &QPlainTextEdit::textChanged, this, [this] {
        if (FMarkedLine)
            ClearMark();
    });

    // Makes a button with the given object name and label whose click calls run; the function is
    // moved into the slot lambda, so each button keeps its own copy.
    auto button = [this](const char* name, const QString& text, std::function<void()> run) {
        auto* b = new QPushButton(text);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, [run = std::move(run)] { run(); });
        return b;
    };
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(button("btnOpen", QStringLiteral("&Open..."), [this] { OpenClicked(); }));
    buttons->addWidget(button("btnSave", QStringLiteral("&Save"), [this] { Save(); }));
    buttons->addWidget(button("btnSaveAs", QStringLiteral("Save &as..."), [this] { SaveAsClicked(); }));
    buttons->addWidget(button("btnCheck", QStringLiteral("&Check"), [this] { Check(); }));
    buttons->addWidget(button("btnRun", QStringLiteral("&Run"), [this] { Run(); }));
    // Stopping goes to TScriptHost::StopAll and does not depend on this editor's text or file.
    buttons->addWidget(button("btnStop", QStringLiteral("S&top scripts"), [] { TScriptHost::StopAll(); }));
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(FEditor, 1);
    layout->addWidget(FStatus);
    // Starts unnamed: the title is plain and FFile is empty, so the first Save goes through Save
    // as.
    SetFileName(QString());
}

TScriptEditor* TScriptEditor::Instance()
{
    // The QPointer becomes null when the window is destroyed, so the next call builds a fresh
    // parentless window instead of returning a dangling pointer.
    static QPointer<TScriptEditor> editor;
    if (!editor)
        editor = new TScriptEditor;
    return editor;
}

// Only the file part goes into the title: "scripts/a.ops" gives "Script editor - a.ops".
void TScriptEditor::SetFileName(const QString& file)
{
    FFile = file;
    setWindowTitle(file.isEmpty() ? QStringLiteral("Script editor")
                                  : QStringLiteral("Script editor - ") + QFileInfo(file).fileName());
}

// The whole file is read and taken as UTF-8. On failure the current text and file name stay as
// they were, and the status names the file.
bool TScriptEditor::Open(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        FStatus->setText(QStringLiteral("Cannot open ") + file);
        return false;
    }
    FEditor->setPlainText(QString::fromUtf8(in.readAll()));
    SetFileName(file);
    FStatus->clear();
    return true;
}

// Without a file name the work goes to Save as, which calls Save again once a name is set. The
// result then only says whether a name was chosen; the inner Save reports the write in the status
// line.
bool TScriptEditor::Save()
{
    if (FFile.isEmpty()) {
        SaveAsClicked();
        return !FFile.isEmpty();
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // short write (the byte count is compared) leaves the old file in place.
    QSaveFile out(FFile);
    const QByteArray bytes = FEditor->toPlainText().toUtf8();
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        FStatus->setText(QStringLiteral("Cannot write ") + FFile);
        return false;
    }
    FStatus->setText(QStringLiteral("Saved ") + FFile);
    return true;
}

// The host returns an optional error, and its absence means the text compiled. The mark is removed
// only on success, since on failure MarkError replaces it.
bool TScriptEditor::Check()
{
    const std::optional<EScriptError> error = TScriptHost::Check(FEditor->toPlainText().toStdString());
    if (error) {
        MarkError(error->Line, error->Position, QString::fromStdString(error->Message));
        return false;
    }
    ClearMark();
    FStatus->setText(QStringLiteral("No errors"));
    return true;
}

// Checking comes first, so a text that does not compile is neither saved nor run. Saving comes
// before running, so the file matches what runs.
void TScriptEditor::Run()
{
    if (!Check())
        return;
    // A text with a file name is saved first; an unnamed one runs as it stands.
    if (!FFile.isEmpty() && !Save())
        return;
    TMainForm* main = TMainForm::Instance();
    TServerForm* server = main ? main->ActiveServerWindow() : nullptr;
    if (!server) {
        FStatus->setText(QStringLiteral("No server window to run the script in: connect first"));
        return;
    }
    // The script host attached to the chosen server window runs the text.
    TScriptHost* host = TScriptHost::Of(server);
    // The name serves both as the script's name in the host and as the filter for ScriptFailed, so
    // failures of other scripts on the same host are not marked here.
    const QString name = FFile.isEmpty() ? QStringLiteral("[Script editor]") : QFileInfo(FFile).fileName();
    // self is checked after RunText: if the editor was destroyed while the script ran, the method
    // returns without touching its members or the connection.
    QPointer<TScriptEditor> self(this);
    // The connection exists only for this one run and is removed right after RunText returns.
    auto failed = connect(host, &TScriptHost::ScriptFailed, this,
                          [this, name](const QString& script, const QString& message, int line, int position) {
                              if (script == name)
                                  MarkError(line, position, message);
                          });
    const bool ran = host->RunText(name.toStdString(), FEditor->toPlainText().toStdString());
    if (!self)
        return;
    disconnect(failed);
    // Only success writes a status here; a failure was shown by MarkError if the host reported it
    // under this name.
    if (ran)
        FStatus->setText(QStringLiteral("Ran %1 in %2").arg(name, QString::fromStdString(server->Caption())));
}

// line is 1-based; a line of 0 or less marks nothing, removes any earlier mark and shows only the
// message. FMarkedLine is set in both cases, so the textChanged handler knows whether a mark
// exists.
void TScriptEditor::MarkError(int line, int position, const QString& message)
{
    FMarkedLine = line;
    QList<QTextEdit::ExtraSelection> marks;
    if (line > 0) {
        QTextEdit::ExtraSelection mark;
        mark.format.setBackground(QColor(255, 200, 200));
        mark.format.setProperty(QTextFormat::FullWidthSelection, true);
        // Block numbers start at 0, hence line - 1.
        QTextBlock block = FEditor->document()->findBlockByNumber(line - 1);
        // position is 1-based and is clamped into the line. A block of length 6 (five characters
        // and the separator) with position 9 gives offset min(8, 5) = 5, the line's end; position
        // 0 gives offset 0.
        QTextCursor cursor(block);
        mark.cursor = cursor;
        marks.append(mark);
        // The caret goes to the place of the error.
        cursor.setPosition(block.position() + std::min(std::max(position - 1, 0), std::max(block.length() - 1, 0)));
        // The editor's signals are held while the caret moves, so none of their handlers run for
        // this move.
        QSignalBlocker block2(FEditor);
        FEditor->setTextCursor(cursor);
    }
    // setExtraSelections replaces every earlier selection, so at most one error line is
    // highlighted.
    FEditor->setExtraSelections(marks);
    FStatus->setText(line > 0 ? QStringLiteral("Line %1, position %2: %3").arg(line).arg(position).arg(message) : message);
}

// Resets FMarkedLine so later edits stop calling here, and removes the highlight; the status text
// stays.
void TScriptEditor::ClearMark()
{
    FMarkedLine = 0;
    FEditor->setExtraSelections({});
}

// Starts in the script folder; a cancelled dialog returns an empty name and nothing changes.
void TScriptEditor::OpenClicked()
{
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Open script"),
                                                      QString::fromStdString(TScriptHost::ScriptFolder()),
                                                      QStringLiteral("Scripts (*.ops *.pas);;All files (*)"));
    if (!file.isEmpty())
        Open(file);
}

// The script folder is created first, so the dialog can start in it even before any script exists.
// A cancelled dialog keeps the old name and writes nothing; a chosen name is set before Save so
// that Save writes to it.
void TScriptEditor::SaveAsClicked()
{
    QDir().mkpath(QString::fromStdString(TScriptHost::ScriptFolder()));
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Save script"),
                                                      QString::fromStdString(TScriptHost::ScriptFolder()),
                                                      QStringLiteral("Scripts (*.ops *.pas)"));
    if (file.isEmpty())
        return;
    SetFileName(file);
    Save();
}
