/*
 * An editor window for popup menu files, with one plain-text tab per TPopupEditor tab. Every edit
 * goes straight into the editor model and re-runs a per-line check that tints the faulty lines and
 * lists up to three problems below the tabs. Load, save-as, test, print and the format menu act on
 * the current tab. Save writes all tabs and emits Saved before closing. Open keeps at most one
 * window through a static QPointer, and the window deletes itself on close. Text passes between
 * the model's std::string and the widgets as Latin-1.
 */
#include "ui/dialogs/PopupWindow.h"

#include "platform/Dialogs.h"
#include "settings/DataFolders.h"
#include "ui/dialogs/CommandHighlighter.h"
#include "ui/dialogs/FormattingKeys.h"
#include "ui/dialogs/PrintText.h"
#include "ui/views/PopupMenus.h"
#include "ui/platform/ScreenPlacement.h"

#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString Shown(const std::string& text)
{
    // Each byte becomes the Latin-1 character with the same code, so no byte is lost on the way
    // into the editor.
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

std::string Stored(const QString& text)
{
    // Characters outside Latin-1 cannot be stored and are turned into '?' by toLatin1.
    return text.toLatin1().toStdString();
}

const char* const kPopupFilter = "Popup Menu Files (*.pop)";

} // namespace

TPopupWindow::TPopupWindow(const std::string& profile, QList<QIcon> images, QWidget* parent)
    : QWidget(parent), FEditor(profile), FImages(std::move(images))
{
    setObjectName(QStringLiteral("PopupWindow"));
    // Closing destroys the window, which nulls Open's QPointer. The next Open then builds a fresh
    // window from the profile's files.
    setAttribute(Qt::WA_DeleteOnClose);
    KeepToolPlacement(this, TWindowPlacement::wkPopupEditor);
    resize(680, 460);
    auto* layout = new QVBoxLayout(this);

    auto* tools = new QHBoxLayout;
    auto button = [&](QBoxLayout* box, const char* name, const QString& text, void (TPopupWindow::*slot)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, slot);
        box->addWidget(b);
        return b;
    };
    button(tools, "btnAddItem", QStringLiteral("&Add item..."), &TPopupWindow::AddItemClicked);
    button(tools, "btnLoad", QStringLiteral("&Load..."), &TPopupWindow::LoadClicked);
    button(tools, "btnSaveTab", QStringLiteral("Save &tab as..."), &TPopupWindow::SaveTabClicked);
    button(tools, "btnTest", QStringLiteral("T&est"), &TPopupWindow::TestClicked);
    auto* format = new QToolButton(this);
    format->setObjectName(QStringLiteral("btnFormat"));
    format->setText(QStringLiteral("&Format"));
    format->setPopupMode(QToolButton::InstantPopup);
    auto* formats = new QMenu(format);
    formats->setObjectName(QStringLiteral("FormatMenu"));
    const std::pair<const char*, char> codes[] = {{"Bold", 2},       {"Underline", 31},   {"Italics", 22},
                                                  {"Color Code", 3}, {"Fixed Font", 17}, {"Symbol Font", 18}};
    for (const auto& [text, code] : codes) {
        // Copied into a named char so the lambda captures a plain value per menu action.
        const char c = code;
        formats->addAction(QString::fromLatin1(text), this, [this, c] { InsertCode(c); });
    }
    formats->addAction(QStringLiteral("Color..."), this, [this] { InsertPickedColour(Text(CurrentTab())); });
    format->setMenu(formats);
    tools->addWidget(format);
    button(tools, "btnPreviewImages", QStringLiteral("Preview &images"), &TPopupWindow::PreviewImagesClicked);
    button(tools, "btnPrint", QStringLiteral("P&rint"), &TPopupWindow::PrintClicked);
    tools->addStretch();
    layout->addLayout(tools);

    FTabs = new QTabWidget(this);
    FTabs->setObjectName(QStringLiteral("PopupTabs"));
    for (int i = 0; i < TPopupEditor::kTabs; ++i) {
        auto* text = new TCodeTextEdit(FTabs);
        text->setObjectName(QStringLiteral("PopupText%1").arg(i));
        text->setLineWrapMode(QPlainTextEdit::NoWrap);
        text->setFont(QFont(QStringLiteral("Monospace")));
        // The text is set before the textChanged connection below, so filling a tab does not write
        // it straight back into the model.
        text->setPlainText(Shown(FEditor.Tab(i).Text));
        // Key presses go through eventFilter first, so formatting keys can be inserted as codes.
        text->installEventFilter(this);
        new TCommandHighlighter(text->document());
        // Each change writes the whole tab text back to the model and re-checks only that tab.
        connect(text, &QPlainTextEdit::textChanged, this, [this, i, text] {
            FEditor.SetText(i, Stored(text->toPlainText()));
            MarkProblems(i);
        });
        FTexts[size_t(i)] = text;
        FTabs->addTab(text, QString::fromLatin1(FEditor.Tab(i).Title));
    }
    connect(FTabs, &QTabWidget::currentChanged, this, &TPopupWindow::UpdateCaption);
    // The problem label is updated only for the current tab, so switching tabs re-runs the check
    // to show the new tab's problems.
    connect(FTabs, &QTabWidget::currentChanged, this, &TPopupWindow::MarkProblems);
    layout->addWidget(FTabs, 1);
    FProblems = new QLabel(this);
    FProblems->setObjectName(QStringLiteral("ProblemLabel"));
    FProblems->setStyleSheet(QStringLiteral("color: #b00000"));
    layout->addWidget(FProblems);
    auto* hint = new QLabel(QString::fromLatin1(kPopupFormatHint), this);
    hint->setObjectName(QStringLiteral("FormatHint"));
    hint->setWordWrap(true);
    hint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(hint);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    button(bottom, "btnSave", QStringLiteral("&Save"), &TPopupWindow::SaveClicked);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    bottom->addWidget(cancel);
    layout->addLayout(bottom);
    UpdateCaption();
    // At construction only the first tab is checked; the other tabs get their marks when first
    // shown or edited.
    MarkProblems(0);
}

TPopupWindow* TPopupWindow::Open(const std::string& profile, const QList<QIcon>& images)
{
    // The profile and images are used only when the window is created. Later calls show the
    // existing window, even if they pass a different profile.
    static QPointer<TPopupWindow> window;
    if (!window)
        window = new TPopupWindow(profile, images);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

int TPopupWindow::CurrentTab() const
{
    // currentIndex is -1 when there are no tabs; clamping to 0 keeps the FTexts index in range.
    return std::max(FTabs->currentIndex(), 0);
}

void TPopupWindow::UpdateCaption()
{
    setWindowTitle(QStringLiteral("Popups - ") + QString::fromStdString(FEditor.Tab(CurrentTab()).File));
}

bool TPopupWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A key press in any tab editor that InsertFormattingKey handles is consumed; all other events
    // go on to the editor.
    if (event->type() == QEvent::KeyPress)
        for (QPlainTextEdit* text : FTexts)
            if (watched == text && InsertFormattingKey(text, static_cast<QKeyEvent*>(event)))
                return true;
    return QWidget::eventFilter(watched, event);
}

void TPopupWindow::InsertCode(char code)
{
    Text(CurrentTab())->insertPlainText(QString(QChar(code)));
}

void TPopupWindow::MarkProblems(int tab)
{
    // Clamped because currentChanged reports -1 when no tab is current.
    QPlainTextEdit* text = Text(std::clamp(tab, 0, TPopupEditor::kTabs - 1));
    QList<QTextEdit::ExtraSelection> marks;
    QStringList problems;
    for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next()) {
        const std::string problem = PopupLineProblem(Stored(block.text()));
        if (problem.empty())
            continue;
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(block);
        mark.format.setBackground(QColor(255, 220, 220));
        mark.format.setProperty(QTextFormat::FullWidthSelection, true);
        marks << mark;
        // Block numbers start at 0, so 1 is added to match the line numbers a user counts.
        problems << QStringLiteral("Line %1: %2").arg(block.blockNumber() + 1).arg(QString::fromStdString(problem));
    }
    text->setExtraSelections(marks);
    if (tab == CurrentTab()) {
        // With five problems, the label shows the first three lines followed by "(2 more)". It is
        // hidden when there are none.
        FProblems->setText(problems.mid(0, 3).join(QStringLiteral("\n")) +
                           (problems.size() > 3 ? QStringLiteral("\n(%1 more)").arg(problems.size() - 3) : QString()));
        FProblems->setVisible(!problems.isEmpty());
    }
}

void TPopupWindow::AddItemClicked()
{
    std::string caption, command;
    // Cancelling either prompt, or leaving the caption empty, adds nothing. An empty command is
    // allowed because it makes a submenu heading.
    if (!Dialogs().InputQuery("Add item", "Caption of the new item (shown in the menu):", caption) || caption.empty())
        return;
    if (!Dialogs().InputQuery("Add item", "Command it runs, for example /whois $1 (empty for a submenu heading):",
                              command))
        return;
    // The new item goes below the caret's line: into the submenu when that line heads one.
    QPlainTextEdit* text = Text(CurrentTab());
    QTextCursor cursor = text->textCursor();
    const std::string current = Stored(cursor.block().text());
    // The depth is the number of leading dots on the caret's line. If what follows is non-empty,
    // not "-" and has no comma, that line counts as a heading and the new item goes one level
    // deeper. For example, "..Tools" gives depth 3, while "..Op,/op $1" stays at 2.
    int depth = 0;
    while (depth < int(current.size()) && current[size_t(depth)] == '.')
        ++depth;
    const std::string caption0 = current.substr(size_t(depth));
    if (!caption0.empty() && caption0 != "-" && caption0.find(',') == std::string::npos)
        ++depth;
    cursor.movePosition(QTextCursor::EndOfBlock);
    const QString line = Shown(PopupItemLine(depth, caption, command));
    // On an empty line the item fills that line; otherwise it starts a new line after the caret's
    // line.
    cursor.insertText(cursor.block().text().isEmpty() ? line : QStringLiteral("\n") + line);
    // The caret moves to the end of the new line, so the next Add item goes below it.
    text->setTextCursor(cursor);
}

void TPopupWindow::LoadClicked()
{
    TFileQuery query;
    query.Title = "Load";
    query.Filter = kPopupFilter;
    query.Folder = AppPath();
    const auto file = Dialogs().OpenFileName(query);
    const int tab = CurrentTab();
    // Both a cancelled dialog and a failed load leave the tab unchanged without a message. Setting
    // the text afterwards fires textChanged, which stores it again and re-checks it.
    if (!file || !FEditor.Load(tab, *file))
        return;
    Text(tab)->setPlainText(Shown(FEditor.Tab(tab).Text));
    UpdateCaption();
}

void TPopupWindow::SaveTabClicked()
{
    TFileQuery query;
    query.Title = "Save";
    query.Filter = std::string(kPopupFilter) + ";;All Files (*)";
    query.DefaultExt = "pop";
    query.Folder = AppPath();
    const int tab = CurrentTab();
    const auto file = Dialogs().SaveFileName(query);
    if (!file)
        return;
    // The caption is refreshed even when the write fails.
    if (!FEditor.SaveTab(tab, *file))
        Dialogs().ShowMessage("Could not write " + *file);
    UpdateCaption();
}

void TPopupWindow::SaveClicked()
{
    // When a write fails the window stays open, so nothing edited is lost with it.
    if (!FEditor.SaveAll()) {
        Dialogs().ShowMessage("Could not write every popup file; the others are saved");
        return;
    }
    Q_EMIT Saved();
    close();
}

QMenu* TPopupWindow::BuildTestMenu()
{
    // The current tab is written to a file that is then read back as a menu; an empty name means
    // there is nothing to show.
    const std::string file = FEditor.WriteTestFile(CurrentTab());
    if (file.empty())
        return nullptr;
    // The test menu is created once and reused by later tests.
    if (!FTestMenu) {
        FTestMenu = new QMenu(this);
        FTestMenu->setObjectName(QStringLiteral("TestMenu"));
    }
    // Clicking an item of the test menu shows its command instead of running it.
    FillPopupMenu(FTestMenu, *PopupCached(file),
                  [](const std::string& command) { Dialogs().ShowMessage(command); }, FImages);
    return FTestMenu;
}

void TPopupWindow::TestClicked()
{
    if (QMenu* menu = BuildTestMenu())
        menu->popup(QCursor::pos());
}

void TPopupWindow::PreviewImagesClicked()
{
    // The preview is not modal and deletes itself on close, so several can be open at once.
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("ImagePreview"));
    dialog->setWindowTitle(QStringLiteral("Images"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    auto* list = new QListWidget(dialog);
    list->setViewMode(QListView::IconMode);
    list->setIconSize(QSize(16, 16));
    list->setGridSize(QSize(48, 40));
    list->setResizeMode(QListView::Adjust);
    for (int i = 0; i < FImages.size(); ++i)
        list->addItem(new QListWidgetItem(FImages[i], QString::number(i)));
    if (FImages.isEmpty())
        list->addItem(QStringLiteral("No images"));
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
    layout->addWidget(buttons);
    dialog->resize(360, 260);
    dialog->show();
}

void TPopupWindow::PrintClicked()
{
    const int tab = CurrentTab();
    // Prints with the tab's title as heading, in the editor's monospace font.
    PrintText(this, QString::fromLatin1(FEditor.Tab(tab).Title), Text(tab)->toPlainText(), Text(tab)->font());
}
