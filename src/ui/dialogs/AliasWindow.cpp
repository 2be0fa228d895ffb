/*
 * Edits the entries of an alias file held by a TAliasEditor: the list on the left names each
 * entry, and the editor on the right shows the selected entry's body. Each keystroke is written
 * back into that entry. Select is the one path that loads an entry into the widgets. The FFilling
 * flag stops list and editor signals from being taken as user edits while the code itself refills
 * them. FCurrent mirrors the selected row, or -1, and guards every entry access. The buttons run
 * add, rename, delete, script check and run, print, load and save against the editor, then refill
 * the list and reselect.
 */
#include "ui/dialogs/AliasWindow.h"

#include "platform/Dialogs.h"
#include "scripting/ScriptHost.h"
#include "session/ServerForm.h"
#include "settings/DataFolders.h"
#include "settings/IniFile.h"
#include "ui/dialogs/CommandHighlighter.h"
#include "ui/dialogs/FormattingKeys.h"
#include "ui/dialogs/PrintText.h"
#include "ui/platform/ScreenPlacement.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

// Bodies are bytes of the 8-bit code page: shown and read back one byte per character.
QString Shown(const std::string& body)
{
    // Each byte becomes the character with the same code, so a body of N bytes shows as exactly N
    // characters.
    return QString::fromLatin1(body.data(), qsizetype(body.size()));
}

std::string Stored(const QString& text)
{
    // Characters above U+00FF have no single byte, and toLatin1 turns them into '?', so only 8-bit
    // text survives the round trip unchanged.
    return text.toLatin1().toStdString();
}

} // namespace

// The editor is built before any widget, because Fill and Select at the end of the constructor
// read its entries.
TAliasWindow::TAliasWindow(TServerForm* server, QWidget* parent)
    : QWidget(parent), FEditor(std::make_unique<TAliasEditor>(server))
{
    setObjectName(QStringLiteral("AliasWindow"));
    setWindowTitle(QStringLiteral("Aliases"));
    setAttribute(Qt::WA_DeleteOnClose);
    KeepToolPlacement(this);
    resize(720, 460);
    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    // Returns the button so the three script buttons can be kept in fields and enabled or disabled
    // by UpdateButtons.
    auto button = [&](const char* name, const QString& text, void (TAliasWindow::*slot)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
        return b;
    };
    button("btnAdd", QStringLiteral("&Add"), &TAliasWindow::AddClicked);
    button("btnAddScript", QStringLiteral("Add &Script"), &TAliasWindow::AddScriptClicked);
    button("btnDelete", QStringLiteral("&Delete"), &TAliasWindow::DeleteClicked);
    button("btnRename", QStringLiteral("Re&name"), &TAliasWindow::RenameClicked);
    FSaveScript = button("btnSaveScript", QStringLiteral("Save Scri&pt"), &TAliasWindow::SaveScriptClicked);
    FCheck = button("btnCheck", QStringLiteral("Syntax &Check script..."), &TAliasWindow::CheckClicked);
    FRun = button("btnRun", QStringLiteral("&Run script..."), &TAliasWindow::RunClicked);
    button("btnPrint", QStringLiteral("Pr&int"), &TAliasWindow::PrintClicked);
    buttons->addStretch();
    layout->addLayout(buttons);

    auto* split = new QSplitter(Qt::Horizontal, this);
    FList = new QListWidget(split);
    FList->setObjectName(QStringLiteral("AliasList"));
    // The vertical splitter is kept so CheckClicked can hand a share of its height to the error
    // list when the list first appears.
    auto* right = FEditorSplit = new QSplitter(Qt::Vertical, split);
    FBody = new TCodeTextEdit(right);
    FBody->setObjectName(QStringLiteral("AliasBody"));
    FBody->setLineWrapMode(QPlainTextEdit::NoWrap);
    FBody->setFont(QFont(QStringLiteral("Monospace")));
    // Key presses reach eventFilter before the editor sees them.
    FBody->installEventFilter(this);
    FHighlighter = new TCommandHighlighter(FBody->document());
    FErrors = new QListWidget(right);
    FErrors->setObjectName(QStringLiteral("ErrorList"));
    // Stays hidden until the first syntax check.
    FErrors->hide();
    // Editor against error list 4:1, list against editor pane 1:3.
    right->setStretchFactor(0, 4);
    right->setStretchFactor(1, 1);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);
    layout->addWidget(split, 1);

    auto* bottom = new QHBoxLayout;
    FStatus = new QLabel(this);
    FStatus->setObjectName(QStringLiteral("StatusBar"));
    bottom->addWidget(FStatus, 1);
    auto bottomButton = [&](const char* name, const QString& text, void (TAliasWindow::*slot)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, slot);
        bottom->addWidget(b);
    };
    bottomButton("btnLoad", QStringLiteral("&Load..."), &TAliasWindow::LoadClicked);
    bottomButton("btnSaveAs", QStringLiteral("Save &As..."), &TAliasWindow::SaveAsClicked);
    bottomButton("btnSave", QStringLiteral("Sa&ve"), &TAliasWindow::SaveClicked);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    bottom->addWidget(cancel);
    layout->addLayout(bottom);

    // A row change in the list is the usual way Select runs; programmatic calls to Select route
    // through the list too.
    connect(FList, &QListWidget::currentRowChanged, this, &TAliasWindow::Select);
    connect(FBody, &QPlainTextEdit::textChanged, this, &TAliasWindow::BodyChanged);
    connect(FBody, &QPlainTextEdit::cursorPositionChanged, this, &TAliasWindow::UpdateStatus);
    // Double-click (or Enter) on an error goes to its line.
    connect(FErrors, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        ErrorActivated(FErrors->row(item));
    });

    // Starts on the first entry, or with an empty, disabled editor when the file has none.
    Fill();
    if (!FEditor->Entries().empty())
        FList->setCurrentRow(0);
    else
        Select(-1);
}

TAliasWindow* TAliasWindow::Open(TServerForm* server)
{
    // Since the window deletes itself on close, the guarded pointer turns null then, and the next
    // Open builds a fresh window on the current alias file.
    static QPointer<TAliasWindow> window;
    if (!window)
        window = new TAliasWindow(server);
    if (window) {
        window->show();
        window->raise();
        window->activateWindow();
    }
    return window;
}

bool TAliasWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Formatting keys are only taken while an entry is selected; returning true swallows the key
    // so the editor does not also insert it.
    if (watched == FBody && event->type() == QEvent::KeyPress && FCurrent >= 0 &&
        InsertFormattingKey(FBody, static_cast<QKeyEvent*>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

void TAliasWindow::Fill()
{
    // Clearing and refilling the list emits currentRowChanged, and the flag makes Select ignore
    // those emissions.
    FFilling = true;
    FList->clear();
    for (const TAliasStruct& e : FEditor->Entries())
        FList->addItem(Shown(e.Name));
    FFilling = false;
}

void TAliasWindow::Select(int index)
{
    if (FFilling)
        return;
    // Keeps the list and FCurrent in step: when called directly with a different row, the row is
    // set on the list, and the resulting currentRowChanged re-enters Select with the rows now
    // equal, where the real work is done.
    if (FList->currentRow() != index) {
        FList->setCurrentRow(index);
        if (index >= 0)
            return; // the list's signal comes back here
    }
    const auto& entries = FEditor->Entries();
    // A row past the end, e.g. 5 with 3 entries, is treated as no selection.
    if (index >= int(entries.size()))
        index = -1;
    FCurrent = index;
    // setPlainText fires textChanged, and the flag keeps BodyChanged from writing the loaded text
    // back as an edit.
    FFilling = true;
    FHighlighter->SetScript(index >= 0 && TAliasEditor::IsScript(entries[size_t(index)].Name));
    FBody->setPlainText(index >= 0 ? Shown(entries[size_t(index)].Body) : QString());
    FBody->setEnabled(index >= 0);
    FFilling = false;
    // Errors from a previous check belong to the old entry, so they are cleared and hidden.
    FErrors->clear();
    FErrors->hide();
    UpdateButtons();
    UpdateStatus();
}

void TAliasWindow::BodyChanged()
{
    if (FFilling || FCurrent < 0)
        return;
    // Every change is written through at once, so the editor always holds what is on screen and
    // Save needs no separate flush.
    FEditor->SetBody(FCurrent, Stored(FBody->toPlainText()));
    UpdateStatus();
}

void TAliasWindow::UpdateButtons()
{
    // Save Script, Check and Run make sense only for an entry whose name IsScript accepts.
    const bool script =
        FCurrent >= 0 && TAliasEditor::IsScript(FEditor->Entries()[size_t(FCurrent)].Name);
    FSaveScript->setEnabled(script);
    FCheck->setEnabled(script);
    FRun->setEnabled(script);
}

void TAliasWindow::UpdateStatus()
{
    const QTextCursor cursor = FBody->textCursor();
    // Line and column are 1-based: a cursor at the very start shows "1:1".
    QString text = QStringLiteral("%1:%2").arg(cursor.blockNumber() + 1).arg(cursor.positionInBlock() + 1);
    const auto& entries = FEditor->Entries();
    // FCurrent is bounds-checked here because this runs on cursor moves, which can come while
    // entries are being replaced.
    if (FCurrent >= 0 && FCurrent < int(entries.size()) && entries[size_t(FCurrent)].Modified)
        text += QStringLiteral("   Modified");
    FStatus->setText(text + QStringLiteral("   ") + QString::fromStdString(FEditor->FileName()));
}

void TAliasWindow::AddClicked()
{
    std::string name;
    if (!Dialogs().InputQuery("Add alias...", "Enter the name of the new alias", name))
        return;
    // An empty name is dropped silently; only a non-empty, non-storable name gets the message.
    if (!TAliasEditor::IsStorableName(AliasNameOf(name))) {
        if (!AliasNameOf(name).empty())
            Dialogs().ShowMessage("An alias name cannot hold \":\"");
        return;
    }
    // A negative index from Add means nothing was added, and the list is left as it was.
    const int index = FEditor->Add(name);
    if (index < 0)
        return;
    Fill();
    Select(index);
    // Emptied for typing the new definition; the stored body changes only with the typing.
    FFilling = true;
    FBody->clear();
    FFilling = false;
    UpdateStatus();
    FBody->setFocus();
}

void TAliasWindow::AddScriptClicked()
{
    TFileQuery query;
    query.Title = "Add Script";
    query.Filter = "Object pascal scripts (*.ops)";
    query.Folder = TScriptHost::ScriptFolder();
    const auto file = Dialogs().OpenFileName(query);
    if (!file)
        return;
    // The picked script file becomes a new entry; a negative index means it was not added.
    const int index = FEditor->AddScript(*file);
    if (index < 0)
        return;
    Fill();
    Select(index);
}

void TAliasWindow::DeleteClicked()
{
    if (FCurrent < 0)
        return;
    const int at = FCurrent;
    FEditor->Delete(at);
    Fill();
    // Cleared so nothing indexes the entries with the deleted position before Select sets the new
    // one.
    FCurrent = -1;
    // Keeps the same position, or the new last one: deleting row 2 of 3 selects row 1, deleting
    // the only entry selects -1.
    Select(std::min(at, int(FEditor->Entries().size()) - 1));
}

void TAliasWindow::RenameClicked()
{
    if (FCurrent < 0)
        return;
    // The current name is given to the dialog as its starting text.
    std::string name = FEditor->Entries()[size_t(FCurrent)].Name;
    if (!Dialogs().InputQuery("Rename alias...", "Enter the name for the new alias", name))
        return;
    const int index = FEditor->Rename(FCurrent, name);
    Fill();
    // The entry may move, so the old position is dropped before the row Rename reports is
    // selected.
    FCurrent = -1;
    Select(index);
}

void TAliasWindow::SaveScriptClicked()
{
    if (FCurrent < 0)
        return;
    const std::string name = FEditor->Entries()[size_t(FCurrent)].Name;
    if (!TAliasEditor::IsScript(name))
        return;
    TFileQuery query;
    query.Title = "Save Script";
    query.Filter = "Nimbal script files (*.ops);;All Files (*)";
    query.DefaultExt = "ops";
    query.Folder = TScriptHost::ScriptFolder();
    // Drops the first character and a trailing "]": "[Greet]" (7 chars) gives substr(1, 5) =
    // "Greet", so the suggested file is "greet.ops"; without a trailing "]" everything after the
    // first character is kept.
    query.FileName = LowerAscii(name.substr(1, name.size() > 2 && name.back() == ']' ? name.size() - 2 : std::string::npos)) + ".ops";
    const auto file = Dialogs().SaveFileName(query);
    if (!file)
        return;
    // Declining the overwrite prompt abandons the save.
    if (QFileInfo::exists(QString::fromStdString(*file)) &&
        Dialogs().Ask("Warning!", "File already exists. Overwrite?", true) != TDialogs::mrYes)
        return;
    if (!FEditor->SaveScript(FCurrent, *file))
        Dialogs().ShowMessage("Could not write " + *file);
}

void TAliasWindow::CheckClicked()
{
    if (FCurrent < 0)
        return;
    FErrors->clear();
    const std::optional<EScriptError> error = FEditor->CheckScript(FCurrent);
    if (!error) {
        FErrors->addItem(QStringLiteral("No errors"));
        FErrors->item(0)->setData(Qt::UserRole, 0);
    } else {
        auto* item = new QListWidgetItem(QStringLiteral("[Error] (%1:%2): %3")
                                             .arg(error->Line)
                                             .arg(error->Position)
                                             .arg(QString::fromStdString(error->Message)),
                                         FErrors);
        // Line and column ride on the item so activating it can move the cursor there.
        item->setData(Qt::UserRole, error->Line);
        item->setData(Qt::UserRole + 1, error->Position);
    }
    // Only on first show is the height split: with a 500-pixel pane the sizes become 400 and 100.
    // Later checks keep whatever sizes the user has set.
    if (FErrors->isHidden()) {
        FErrors->show();
        const int height = FEditorSplit->height();
        FEditorSplit->setSizes({height - height / 5, height / 5});
    }
}

void TAliasWindow::ErrorActivated(int row)
{
    QListWidgetItem* item = FErrors->item(row);
    if (!item)
        return;
    // Rows without a line, such as "No errors", give 0 and are ignored.
    const int line = item->data(Qt::UserRole).toInt();
    if (line < 1)
        return;
    const QTextBlock block = FBody->document()->findBlockByNumber(line - 1);
    if (!block.isValid())
        return;
    QTextCursor cursor(block);
    // The reported column is 1-based; values below 1 are clamped to the line start.
    const int column = std::max(item->data(Qt::UserRole + 1).toInt() - 1, 0);
    // block.length() counts the line's separator, so length-1 is the line end: column 10 on a
    // 5-character line lands after its last character.
    cursor.setPosition(block.position() + std::min(column, block.length() - 1));
    FBody->setTextCursor(cursor);
    FBody->setFocus();
}

void TAliasWindow::RunClicked()
{
    if (FCurrent < 0)
        return;
    std::string parameters;
    // Cancelling the prompt skips the run; an empty parameter string is accepted.
    if (!Dialogs().InputQuery("Input parameters", "Enter parameters for script", parameters))
        return;
    FEditor->RunScript(FCurrent, parameters);
}

void TAliasWindow::PrintClicked()
{
    if (FCurrent < 0)
        return;
    // Prints the text as shown in the editor, with the heading the alias editor gives for the
    // entry.
    PrintText(this, QString::fromStdString(FEditor->PrintHeading(FCurrent)), FBody->toPlainText(), FBody->font());
}

void TAliasWindow::SaveClicked()
{
    // The window closes only after a successful write; on failure it stays open with the edits
    // intact.
    if (FEditor->Save())
        close();
    else
        Dialogs().ShowMessage("Could not write " + FEditor->FileName());
}

void TAliasWindow::SaveAsClicked()
{
    TFileQuery query;
    query.Title = "Save As";
    query.Filter = "Nimbal Alias File (*.naf);;All Files (*)";
    query.DefaultExt = "naf";
    query.Folder = AppPath();
    const auto file = Dialogs().SaveFileName(query);
    if (file && !FEditor->SaveAs(*file))
        Dialogs().ShowMessage("Could not write " + *file);
    // The status line carries the file name, which a successful Save As changes.
    UpdateStatus();
}

void TAliasWindow::LoadClicked()
{
    TFileQuery query;
    query.Title = "Load";
    query.Filter = "Nimbal Alias File (*.naf);;All Files (*)";
    query.Folder = AppPath();
    const auto file = Dialogs().OpenFileName(query);
    // A cancelled or failed load leaves the list and selection as they were.
    if (!file || !FEditor->Load(*file))
        return;
    Fill();
    // The old position refers to entries that have been replaced.
    FCurrent = -1;
    Select(FEditor->Entries().empty() ? -1 : 0);
}
