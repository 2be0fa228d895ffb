/*
 * Tool window that edits events through a TEventsEditor it owns: a checked list of levels, the
 * selected level's user masks and event lines, a switch for all events, and load and save buttons.
 * Each edit goes straight to the editor, and the widgets are refilled from the editor's model.
 * FFilling marks refilling, so signals the widgets raise then do not write back. FCurrent is the
 * selected level, kept in step with the list's current row by Select and FillLevel. After each
 * change MarkProblems updates tooltips, red marks and messages for levels and lines that cannot
 * run.
 */
#include "ui/dialogs/EventsWindow.h"

#include "events/EventEngine.h"
#include "platform/Dialogs.h"
#include "settings/DataFolders.h"
#include "ui/platform/ScreenPlacement.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

// The file's texts are bytes of the 8-bit code page: shown and read back one byte per character.
QString Shown(const std::string& text)
{
    // Latin-1 maps each byte 0 to 255 to the same code point, so bytes come back unchanged.
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

std::string Stored(const QString& text)
{
    // Characters above 255 have no byte, and Qt's toLatin1 writes them as '?'.
    return text.toLatin1().toStdString();
}

// Used by both Load and Save As.
const char* const kFilter = "Events files (*.ini);;All Files (*)";

} // namespace

TEventsWindow::TEventsWindow(TServerForm* server, QWidget* parent)
    : QWidget(parent), FEditor(std::make_unique<TEventsEditor>(server))
{
    setObjectName(QStringLiteral("EventsWindow"));
    setWindowTitle(QStringLiteral("Automated Events & Controls"));
    KeepToolPlacement(this);
    // Closing deletes the window and its editor, so Cancel drops unsaved edits, and Open's pointer
    // turns null so the next Open builds a new window.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(760, 500);
    auto* layout = new QVBoxLayout(this);
    auto addButton = [this](QBoxLayout* row, const char* name, const QString& text, void (TEventsWindow::*slot)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, slot);
        row->addWidget(b);
        return b;
    };

    auto* split = new QSplitter(Qt::Vertical, this);
    auto* top = new QWidget(split);
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(0, 0, 0, 0);

    // A titled list with its three buttons below.
    struct TButton
    {
        const char* Name;
        QString Text;
        void (TEventsWindow::*Slot)();
    };
    // Captures by reference, so it is used only inside this constructor.
    auto listBox = [&](const QString& title, const char* listName, std::initializer_list<TButton> buttons) {
        auto* box = new QGroupBox(title, top);
        auto* boxLayout = new QVBoxLayout(box);
        auto* list = new QListWidget(box);
        list->setObjectName(QString::fromLatin1(listName));
        boxLayout->addWidget(list, 1);
        auto* row = new QHBoxLayout;
        for (const TButton& b : buttons)
            addButton(row, b.Name, b.Text, b.Slot);
        boxLayout->addLayout(row);
        topRow->addWidget(box, 1);
        return list;
    };
    FLevels = listBox(QStringLiteral("Levels"), "LevelList",
                      {{"btnAdd", QStringLiteral("&Add"), &TEventsWindow::AddClicked},
                       {"btnDelete", QStringLiteral("&Delete"), &TEventsWindow::DeleteClicked},
                       {"btnRename", QStringLiteral("Re&name"), &TEventsWindow::RenameClicked}});
    FUsers = listBox(QStringLiteral("Users"), "UserList",
                     {{"btnAddUser", QStringLiteral("Add &User"), &TEventsWindow::AddUserClicked},
                      {"btnEditUser", QStringLiteral("&Edit User"), &TEventsWindow::EditUserClicked},
                      {"btnDeleteUser", QStringLiteral("Delete U&ser"), &TEventsWindow::DeleteUserClicked}});

    auto* eventBox = new QGroupBox(QStringLiteral("Events"), split);
    auto* eventLayout = new QVBoxLayout(eventBox);
    FEvents = new QPlainTextEdit(eventBox);
    FEvents->setObjectName(QStringLiteral("EventLines"));
    FEvents->setLineWrapMode(QPlainTextEdit::NoWrap);
    FEvents->setFont(QFont(QStringLiteral("Monospace")));
    FEvents->setPlaceholderText(QStringLiteral("ON TEXT:*hello*:#:/msg # Hi $nick"));
    eventLayout->addWidget(FEvents);
    // What keeps lines of the selected level from running, as the program says when it reads the file.
    FProblems = new QLabel(eventBox);
    FProblems->setObjectName(QStringLiteral("EventProblems"));
    FProblems->setWordWrap(true);
    FProblems->setTextFormat(Qt::PlainText);
    FProblems->setStyleSheet(QStringLiteral("color: #b00000"));
    eventLayout->addWidget(FProblems);
    // The lists take two fifths of the height, the events three fifths.
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    layout->addWidget(split, 1);

    auto* bottom = new QHBoxLayout;
    FEnabled = new QCheckBox(QStringLiteral("Events &enabled"), this);
    FEnabled->setObjectName(QStringLiteral("EnabledBox"));
    bottom->addWidget(FEnabled);
    FStatus = new QLabel(this);
    FStatus->setObjectName(QStringLiteral("StatusBar"));
    bottom->addWidget(FStatus, 1);
    addButton(bottom, "btnLoad", QStringLiteral("&Load..."), &TEventsWindow::LoadClicked);
    addButton(bottom, "btnSaveAs", QStringLiteral("Save &As..."), &TEventsWindow::SaveAsClicked);
    addButton(bottom, "btnSave", QStringLiteral("Sa&ve"), &TEventsWindow::SaveClicked);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    bottom->addWidget(cancel);
    layout->addLayout(bottom);

    connect(FLevels, &QListWidget::currentRowChanged, this, &TEventsWindow::Select);
    // itemChanged also fires for Fill's check states and MarkProblems' tooltips and colours;
    // FFilling stops those in LevelChecked.
    connect(FLevels, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { LevelChecked(FLevels->row(item)); });
    connect(FUsers, &QListWidget::itemDoubleClicked, this, [this] { EditUserClicked(); });
    connect(FEvents, &QPlainTextEdit::textChanged, this, &TEventsWindow::EventsChanged);
    // Not guarded by FFilling: when Fill's setChecked changes the box, this writes the model's own
    // value back.
    connect(FEnabled, &QCheckBox::toggled, this, [this](bool on) {
        FEditor->SetEnabled(on);
        MarkProblems();
    });

    Fill();
    Select(FEditor->Model().Levels.empty() ? -1 : 0);
}

TEventsWindow* TEventsWindow::Open(TServerForm* server)
{
    // One window for the process: the server passed to later calls is unused while the window is
    // alive.
    static QPointer<TEventsWindow> window;
    if (!window)
        window = new TEventsWindow(server);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void TEventsWindow::Fill()
{
    // Clearing the list moves its current row to -1, which Select ignores while filling, so
    // FCurrent may be stale; callers reset it and call Select afterwards.
    FFilling = true;
    FEnabled->setChecked(FEditor->Model().Enabled);
    FLevels->clear();
    for (const TEventLevel& level : FEditor->Model().Levels) {
        auto* item = new QListWidgetItem(Shown(level.Name), FLevels);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(level.Enabled ? Qt::Checked : Qt::Unchecked);
    }
    FFilling = false;
    UpdateStatus();
    MarkProblems();
}

void TEventsWindow::Select(int index)
{
    if (FFilling)
        return;
    // Any index past the levels means no selection.
    if (index >= int(FEditor->Model().Levels.size()))
        index = -1;
    if (FLevels->currentRow() != index) {
        // This emits currentRowChanged, which calls Select again with the same index and fills the
        // level; returning avoids filling twice. For -1 the level is filled here.
        FLevels->setCurrentRow(index);
        if (index >= 0)
            return; // the list's signal comes back here
    }
    FCurrent = index;
    FillLevel();
}

void TEventsWindow::FillLevel()
{
    FFilling = true;
    FUsers->clear();
    QString lines;
    if (FCurrent >= 0) {
        const TEventStruct& data = FEditor->Model().Levels[size_t(FCurrent)].Data;
        for (const std::string& mask : data.Users)
            FUsers->addItem(Shown(mask));
        for (size_t i = 0; i < data.Events.size(); ++i)
            lines += (i ? QStringLiteral("\n") : QString()) + Shown(data.Events[i]);
    }
    FEvents->setPlainText(lines);
    // With no level selected neither users nor events can be edited.
    FEvents->setEnabled(FCurrent >= 0);
    FUsers->setEnabled(FCurrent >= 0);
    FFilling = false;
    MarkProblems();
}

void TEventsWindow::LevelChecked(int row)
{
    if (FFilling || row < 0)
        return;
    FEditor->SetLevelEnabled(row, FLevels->item(row)->checkState() == Qt::Checked);
    MarkProblems();
}

void TEventsWindow::EventsChanged()
{
    if (FFilling || FCurrent < 0)
        return;
    std::vector<std::string> lines;
    // Example: "a\nb\n\n" splits into "a", "b", "", "", and dropping the trailing empties leaves
    // "a", "b"; empty lines between others stay.
    for (const QString& line : FEvents->toPlainText().split(QLatin1Char('\n')))
        lines.push_back(Stored(line));
    // The editor's last line end makes no empty event line.
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    FEditor->SetEvents(FCurrent, std::move(lines));
    MarkProblems();
}

void TEventsWindow::MarkProblems()
{
    const TEventsModel& model = FEditor->Model();
    // The levels: one switched off or without a user mask runs nothing.
    const bool filling = FFilling;
    FFilling = true;
    // Bounded by both counts, in case list and model differ in length.
    for (int i = 0; i < FLevels->count() && i < int(model.Levels.size()); ++i) {
        const TEventLevel& level = model.Levels[size_t(i)];
        QStringList why;
        if (!level.Enabled)
            why << QStringLiteral("switched off");
        if (level.Data.Users.empty())
            why << QStringLiteral("no user mask: its lines never run");
        QListWidgetItem* item = FLevels->item(i);
        item->setToolTip(why.join(QStringLiteral("; ")));
        // Red only for a missing user mask; a level switched off keeps the normal colour.
        item->setForeground(level.Data.Users.empty() ? QBrush(QColor(0xb0, 0, 0)) : QBrush());
    }
    FFilling = filling;

    QStringList said;
    // The general message appears only when there are levels to switch off.
    if (!model.Enabled && !model.Levels.empty())
        said << QStringLiteral("Events are switched off (the box below).");
    QList<QTextEdit::ExtraSelection> marks;
    if (FCurrent >= 0 && FCurrent < int(model.Levels.size())) {
        const TEventLevel& level = model.Levels[size_t(FCurrent)];
        if (!level.Enabled)
            said << QStringLiteral("This level is switched off (its check mark).");
        if (level.Data.Users.empty())
            said << QStringLiteral("This level has no user mask, so its lines never run (*!*@* is everybody).");
        QTextBlock block = FEvents->document()->firstBlock();
        // Line numbers start at 1, one per text block, and each line is checked with
        // EventLineProblem; a non-empty reason gives a message and a mark.
        for (int line = 1; block.isValid(); block = block.next(), ++line) {
            const std::string reason = EventLineProblem(Stored(block.text()));
            if (reason.empty())
                continue;
            said << QStringLiteral("Line %1: %2").arg(line).arg(Shown(reason));
            QTextEdit::ExtraSelection mark;
            mark.cursor = QTextCursor(block);
            // With wrapping off, the line under the cursor is the whole block.
            mark.cursor.select(QTextCursor::LineUnderCursor);
            mark.format.setBackground(QColor(0xff, 0xd8, 0xd8));
            mark.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
            mark.format.setUnderlineColor(QColor(0xb0, 0, 0));
            marks << mark;
        }
    }
    FEvents->setExtraSelections(marks);
    FProblems->setText(said.join(QLatin1Char('\n')));
    // The label takes no room when there is nothing to say.
    FProblems->setVisible(!said.isEmpty());
}

void TEventsWindow::UpdateStatus()
{
    FStatus->setText(Shown(FEditor->FileName()));
}

void TEventsWindow::AddClicked()
{
    std::string name;
    // Cancelling or entering an empty name does nothing.
    if (!Dialogs().InputQuery("New event level", "Enter a name for the new event", name) || name.empty())
        return;
    if (!TEventsEditor::IsStorableName(name)) {
        Dialogs().ShowMessage("\"" + name + "\" cannot be the name of a level");
        return;
    }
    const int index = FEditor->AddLevel(name);
    if (index < 0)
        return; // a level of that name exists: it stays as it is
    Fill();
    // The level list is sorted, so the new level is selected at the index AddLevel returned.
    FCurrent = -1;
    Select(index);
}

void TEventsWindow::DeleteClicked()
{
    if (FCurrent < 0 ||
        Dialogs().Ask("Delete event level", "Are you sure you want to delete level?", false) != TDialogs::mrYes)
        return;
    const int at = FCurrent;
    FEditor->DeleteLevel(at);
    Fill();
    FCurrent = -1;
    // Keeps the same position or moves to the last level. Example: deleting index 2 of 3 leaves 2,
    // so min(2, 1) selects 1; deleting the only level gives min(0, -1), no selection.
    Select(std::min(at, int(FEditor->Model().Levels.size()) - 1));
}

void TEventsWindow::RenameClicked()
{
    if (FCurrent < 0)
        return;
    std::string name = FEditor->Model().Levels[size_t(FCurrent)].Name;
    if (!Dialogs().InputQuery("Rename event level", "Enter the new name for the event", name))
        return;
    // On success the returned index is where the renamed level now sits; -1 means failure, and the
    // message tells an unstorable name from a duplicate.
    const int index = FEditor->RenameLevel(FCurrent, name);
    if (index < 0) {
        Dialogs().ShowMessage(TEventsEditor::IsStorableName(name) ? "A level named \"" + name + "\" already exists"
                                                                  : "\"" + name + "\" cannot be the name of a level");
        return;
    }
    Fill();
    FCurrent = -1;
    Select(index);
}

void TEventsWindow::AddUserClicked()
{
    if (FCurrent < 0)
        return;
    // Offered as the default: the mask for everybody.
    std::string mask = "*!*@*";
    if (!Dialogs().InputQuery("Add new user mask", "Enter the new user mask", mask) || mask.empty())
        return;
    // The list is refilled only when the editor took the mask.
    if (FEditor->AddUser(FCurrent, mask))
        FillLevel();
}

void TEventsWindow::EditUserClicked()
{
    const int row = FUsers->currentRow();
    if (FCurrent < 0 || row < 0)
        return;
    // The user rows follow the model's order, as FillLevel adds them.
    std::string mask = FEditor->Model().Levels[size_t(FCurrent)].Data.Users[size_t(row)];
    if (!Dialogs().InputQuery("Edit user mask", "Enter the new user mask", mask) || mask.empty())
        return;
    if (FEditor->EditUser(FCurrent, row, mask)) {
        FillLevel();
        // Refilling clears the selection, so the edited row is selected again.
        FUsers->setCurrentRow(row);
    }
}

void TEventsWindow::DeleteUserClicked()
{
    const int row = FUsers->currentRow();
    if (FCurrent < 0 || row < 0 ||
        Dialogs().Ask("Delete user mask", "Are you sure you want to delete user mask?", false) != TDialogs::mrYes)
        return;
    FEditor->DeleteUser(FCurrent, row);
    FillLevel();
}

void TEventsWindow::LoadClicked()
{
    TFileQuery query;
    query.Title = "Load";
    query.Filter = kFilter;
    query.Folder = AppPath();
    const auto file = Dialogs().OpenFileName(query);
    if (!file)
        return;
    // If reading fails, the window keeps showing the model it had.
    if (!FEditor->Load(*file)) {
        Dialogs().ShowMessage("Could not read " + *file);
        return;
    }
    Fill();
    FCurrent = -1;
    // The first level, if any, is selected for the loaded file.
    Select(FEditor->Model().Levels.empty() ? -1 : 0);
}

void TEventsWindow::SaveClicked()
{
    // Closing on success also deletes the window.
    if (FEditor->Save())
        close();
    else
        Dialogs().ShowMessage("Could not write " + FEditor->FileName());
}

void TEventsWindow::SaveAsClicked()
{
    TFileQuery query;
    query.Title = "Save As";
    query.Filter = kFilter;
    query.DefaultExt = "ini";
    query.Folder = AppPath();
    const auto file = Dialogs().SaveFileName(query);
    if (!file)
        return;
    if (!FEditor->SaveAs(*file))
        Dialogs().ShowMessage("Could not write " + *file);
    // Runs on failure too, showing whatever file name the editor now holds.
    UpdateStatus();
}
