/*
 * Holds four list-style dialogs and the bio editor, all built from the same helpers. The
 * favourites dialog reads and writes the profile's Favorites INI section and asks the server
 * window to join channels. The auto-connect dialog keeps profile file paths through
 * ReadAutoConnEntries and WriteAutoConnList. The URL catcher window mirrors the main form's
 * UrlCatcher and refreshes itself after deletions. The bio viewer lists *.bio files and reads them
 * through ReadBio, capped at MaxBioBytes. The bio editor saves user.bio. Changes are written only
 * in accept(), so Cancel discards edits.
 */
#include "ui/dialogs/ListDialogs.h"

#include "app/MainForm.h"
#include "app/UrlCatcher.h"
#include "platform/Dialogs.h"
#include "platform/Platform.h"
#include "session/ServerForm.h"
#include "session/StartupFiles.h"
#include "settings/DataFolders.h"
#include "settings/Ini.h"
#include "settings/IniFile.h"
#include "ui/platform/ScreenPlacement.h"

#include "ui/dialogs/DialogButtons.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Without autoDefault, Enter in the dialog goes to OK instead of the last focused side button.
QPushButton* Button(QWidget* parent, QBoxLayout* column, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    column->addWidget(b);
    return b;
}

// Keeps the list's current order, including any drag reordering, and drops entries that are empty
// after trimming.
std::vector<std::string> Items(const QListWidget* list)
{
    std::vector<std::string> items;
    for (int i = 0; i < list->count(); ++i)
        if (const QString text = list->item(i)->text().trimmed(); !text.isEmpty())
            items.push_back(text.toStdString());
    return items;
}

// A list with a column of buttons beside it, and OK/Cancel below.
QVBoxLayout* ListLayout(QDialog* dialog, QListWidget* list, QWidget* extra = nullptr)
{
    auto* column = new QVBoxLayout;
    auto* row = new QHBoxLayout;
    row->addWidget(list, 1);
    row->addLayout(column);
    auto* layout = new QVBoxLayout(dialog);
    layout->addLayout(row, 1);
    if (extra)
        layout->addWidget(extra);
    layout->addWidget(OkCancelButtons(dialog));
    return column;
}

// Text of a file, at most MaxBioBytes, as UTF-8 when it is, else Latin-1.
std::optional<QString> ReadBio(const std::string& path)
{
    QFile file(Q(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(MaxBioBytes);
    QString text = QString::fromUtf8(bytes);
    // Any replacement character after UTF-8 decoding makes the whole text be reread as Latin-1.
    if (text.contains(QChar::ReplacementCharacter))
        text = QString::fromLatin1(bytes);
    if (file.size() > MaxBioBytes)
        text += QStringLiteral("\n[...]");
    return text;
}

} // namespace

// --- Favourites -------------------------------------------------------------------------

TFavoritesDialog::TFavoritesDialog(TServerForm* server, QWidget* parent)
    : QDialog(parent), FServer(server), FProfile(server->Profile)
{
    // FProfile is copied from the server window at construction, so saving still works after that
    // window is closed; FServer then becomes null.
    setObjectName(QStringLiteral("FavoritesDialog"));
    setWindowTitle(QStringLiteral("Favorite channels"));
    KeepToolPlacement(this);
    FList = new QListWidget(this);
    FList->setObjectName(QStringLiteral("lbFavorites"));
    FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Drag reordering matters because accept() saves the entries in the order shown.
    FList->setDragDropMode(QAbstractItemView::InternalMove);
    auto ini = IniCached(FProfile);
    // Loaded through AddChannel, so stored names get the same prefixing and duplicate removal as
    // typed ones.
    for (const std::string& channel : ini->ReadList("Favorites"))
        AddChannel(channel);
    FAutoClose = new QCheckBox(QStringLiteral("Close this window after joining"), this);
    FAutoClose->setObjectName(QStringLiteral("cbAutoClose"));
    FAutoClose->setChecked(ini->ReadBool("Favorites", "AutoClose", false));
    QVBoxLayout* column = ListLayout(this, FList, FAutoClose);
    connect(Button(this, column, "btnAdd", QStringLiteral("Add...")), &QPushButton::clicked, this, [this] {
        std::string channel;
        if (Dialogs().InputQuery("Favorite channels", "Enter channel name", channel))
            AddChannel(channel);
    });
    connect(Button(this, column, "btnRemove", QStringLiteral("Remove")), &QPushButton::clicked, this,
            [this] { qDeleteAll(FList->selectedItems()); });
    connect(Button(this, column, "btnJoin", QStringLiteral("Join")), &QPushButton::clicked, this,
            &TFavoritesDialog::JoinSelected);
    column->addStretch(1);
    connect(FList, &QListWidget::itemDoubleClicked, this, &TFavoritesDialog::JoinSelected);
    resize(420, 320);
}

void TFavoritesDialog::AddChannel(const std::string& channel)
{
    // A name without a channel prefix (#, &, + or !) gets '#': "nimbal" becomes "#nimbal",
    // "&local" stays.
    QString name = Q(channel).trimmed();
    if (name.isEmpty())
        return;
    if (!name.startsWith(QLatin1Char('#')) && !name.startsWith(QLatin1Char('&')) &&
        !name.startsWith(QLatin1Char('+')) && !name.startsWith(QLatin1Char('!')))
        name.prepend(QLatin1Char('#'));
    // MatchFixedString compares without case, so "#Foo" is not added beside "#foo".
    if (FList->findItems(name, Qt::MatchFixedString).isEmpty())
        FList->addItem(name);
}

void TFavoritesDialog::JoinSelected()
{
    // FServer is a QPointer, so it is null once the server window is gone, and Join then does
    // nothing.
    if (!FServer)
        return;
    for (QListWidgetItem* item : FList->selectedItems())
        FServer->FavoriteClick(item->text().toStdString());
    // Auto-close goes through accept(), so joining also saves the list.
    if (FAutoClose->isChecked() && !FList->selectedItems().isEmpty())
        accept();
}

void TFavoritesDialog::accept()
{
    TIniFile ini = IniOpen(FProfile);
    const std::vector<std::string> channels = Items(FList);
    // Old entries beyond the new count are deleted: with Count 5 before and 3 channels now, keys
    // "4" and "5" go.
    const int old = ini.ReadInteger("Favorites", "Count", 0);
    ini.WriteList("Favorites", "", channels);
    for (int i = int(channels.size()) + 1; i <= old; ++i)
        ini.DeleteKey("Favorites", std::to_string(i));
    ini.WriteBool("Favorites", "AutoClose", FAutoClose->isChecked());
    // On a failed commit the dialog stays open with its edits.
    if (!IniCommit(ini)) {
        Dialogs().ShowMessage("The favourite channels could not be written to " + FProfile + ".");
        return;
    }
    QDialog::accept();
}

// --- Auto connect ---------------------------------------------------------------------

TAutoConnectDialog::TAutoConnectDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AutoConnectDialog"));
    setWindowTitle(QStringLiteral("Auto connect setup"));
    KeepToolPlacement(this);
    FList = new QListWidget(this);
    FList->setObjectName(QStringLiteral("lbProfiles"));
    FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FList->setDragDropMode(QAbstractItemView::InternalMove);
    // As written: a profile missing just now stays listed (saving must not turn it into another).
    if (const auto profiles = ReadAutoConnEntries())
        for (const std::string& profile : *profiles)
            FList->addItem(Q(profile));
    auto* note = new QLabel(QStringLiteral("These profiles open at start, each in its own server window; a profile "
                                           "set to connect immediately connects."),
                            this);
    note->setWordWrap(true);
    QVBoxLayout* column = ListLayout(this, FList, note);
    connect(Button(this, column, "btnAdd", QStringLiteral("Add...")), &QPushButton::clicked, this,
            &TAutoConnectDialog::AddProfile);
    connect(Button(this, column, "btnRemove", QStringLiteral("Remove")), &QPushButton::clicked, this,
            [this] { qDeleteAll(FList->selectedItems()); });
    column->addStretch(1);
    resize(480, 300);
}

void TAutoConnectDialog::AddProfile()
{
    TFileQuery query;
    query.Title = "Select a profile";
    query.Filter = "Profiles (*.npf);;All Files (*)";
    query.DefaultExt = "npf";
    query.Folder = AppPath();
    // The full chosen path is stored; a path already listed, compared without case, is not added
    // twice.
    if (std::optional<std::string> file = Dialogs().OpenFileName(query))
        if (FList->findItems(Q(*file), Qt::MatchFixedString).isEmpty())
            FList->addItem(Q(*file));
}

void TAutoConnectDialog::accept()
{
    // Written in the order shown, which drag and drop can change.
    WriteAutoConnList(Items(FList));
    QDialog::accept();
}

// --- URL catcher ----------------------------------------------------------------------

TUrlCatcherWindow::TUrlCatcherWindow(TMainForm* main, QWidget* parent) : QDialog(parent), FMain(main)
{
    setObjectName(QStringLiteral("UrlCatcherWindow"));
    setWindowTitle(QStringLiteral("URL catcher"));
    // The list is filled once at construction by Refresh and again on the Refresh button or after
    // a deletion.
    KeepToolPlacement(this);
    FList = new QListWidget(this);
    FList->setObjectName(QStringLiteral("lbUrls"));
    FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FStatus = new QLabel(this);
    auto* column = new QVBoxLayout;
    connect(Button(this, column, "btnOpen", QStringLiteral("Open")), &QPushButton::clicked, this,
            &TUrlCatcherWindow::OpenSelected);
    connect(Button(this, column, "btnCopy", QStringLiteral("Copy")), &QPushButton::clicked, this,
            &TUrlCatcherWindow::CopySelected);
    connect(Button(this, column, "btnDelete", QStringLiteral("Delete")), &QPushButton::clicked, this,
            &TUrlCatcherWindow::DeleteSelected);
    connect(Button(this, column, "btnRefresh", QStringLiteral("Refresh")), &QPushButton::clicked, this,
            &TUrlCatcherWindow::Refresh);
    column->addStretch(1);
    connect(Button(this, column, "btnClose", QStringLiteral("Close")), &QPushButton::clicked, this, &QDialog::close);
    auto* row = new QHBoxLayout;
    row->addWidget(FList, 1);
    row->addLayout(column);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row, 1);
    layout->addWidget(FStatus);
    connect(FList, &QListWidget::itemDoubleClicked, this, &TUrlCatcherWindow::OpenSelected);
    Refresh();
    resize(560, 380);
}

void TUrlCatcherWindow::Refresh()
{
    FList->clear();
    if (!FMain)
        return;
    const std::vector<std::string> urls = FMain->UrlCatcher.Urls();
    // Added back to front, so the last address in Urls() is at the top.
    for (auto it = urls.rbegin(); it != urls.rend(); ++it)
        FList->addItem(Q(*it));
    // Not reached without a main form, so the status text then keeps its old value.
    FStatus->setText(QStringLiteral("%1 addresses").arg(urls.size()));
}

void TUrlCatcherWindow::OpenSelected()
{
    if (!FMain)
        return;
    for (QListWidgetItem* item : FList->selectedItems())
        FMain->OpenLink(item->text().toStdString());
}

void TUrlCatcherWindow::CopySelected()
{
    QStringList urls;
    for (QListWidgetItem* item : FList->selectedItems())
        urls << item->text();
    if (!urls.isEmpty())
        Platform().SetClipboardText(urls.join(QLatin1Char('\n')).toStdString());
}

void TUrlCatcherWindow::DeleteSelected()
{
    if (!FMain)
        return;
    std::vector<std::string> urls;
    for (QListWidgetItem* item : FList->selectedItems())
        urls.push_back(item->text().toStdString());
    if (urls.empty())
        return;
    // The list is rebuilt from the catcher either way; on a failed write the warning replaces the
    // count Refresh just set.
    const bool written = FMain->UrlCatcher.Remove(urls);
    Refresh();
    if (!written)
        FStatus->setText(QString::fromStdString("Cannot write " + UrlCatcherFile() + "; the addresses come back at the next start."));
}

// --- Bios -----------------------------------------------------------------------------

TBioViewer::TBioViewer(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BioViewer"));
    setWindowTitle(QStringLiteral("Bio viewer"));
    FList = new QListWidget(this);
    FList->setObjectName(QStringLiteral("lbBios"));
    FText = new QTextBrowser(this);
    FText->setObjectName(QStringLiteral("BioText"));
    auto* split = new QSplitter(this);
    split->addWidget(FList);
    split->addWidget(FText);
    // The text pane gets three times the stretch of the file list.
    split->setStretchFactor(1, 3);
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addWidget(close);
    // Each item holds its file's full path in Qt::UserRole, set in Refresh.
    connect(FList, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item)
            ShowFile(item->data(Qt::UserRole).toString().toStdString());
    });
    Refresh();
    resize(600, 400);
}

void TBioViewer::Refresh()
{
    FList->clear();
    const QDir bios(Q(AppPath() + "Bios"));
    // Only plain files matching *.bio, sorted by name; the list shows the name without its
    // extension.
    for (const QFileInfo& file : bios.entryInfoList({QStringLiteral("*.bio")}, QDir::Files, QDir::Name)) {
        auto* item = new QListWidgetItem(file.completeBaseName(), FList);
        item->setData(Qt::UserRole, file.filePath());
    }
}

bool TBioViewer::ShowFile(const std::string& path)
{
    // An unreadable path still gets a title and a message in the text pane instead of the bio.
    const QString name = QFileInfo(Q(path)).completeBaseName();
    const std::optional<QString> text = ReadBio(path);
    FText->setPlainText(text ? *text : QStringLiteral("There is no bio of %1 (%2).").arg(name, Q(path)));
    // Selecting the row fires currentItemChanged, which calls ShowFile again; the currentRow check
    // then stops a further round. The path must match the stored filePath form to be found.
    for (int i = 0; i < FList->count(); ++i)
        if (FList->item(i)->data(Qt::UserRole).toString() == QFileInfo(Q(path)).filePath() && FList->currentRow() != i)
            FList->setCurrentRow(i);
    setWindowTitle(QStringLiteral("Bio viewer - ") + name);
    return text.has_value();
}

QString TBioViewer::Text() const
{
    return FText->toPlainText();
}

TBioEditor::TBioEditor(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BioEditor"));
    setWindowTitle(QStringLiteral("Edit personal bio"));
    FEdit = new QPlainTextEdit(this);
    FEdit->setObjectName(QStringLiteral("edBio"));
    // A missing or unreadable user.bio leaves the editor empty.
    if (const std::optional<QString> text = ReadBio(AppPath() + "user.bio"))
        FEdit->setPlainText(*text);
    auto* note = new QLabel(QStringLiteral("Others see this when they ask for your bio (/bio send nick offers it)."), this);
    note->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addWidget(FEdit, 1);
    layout->addWidget(OkCancelButtons(this));
    resize(480, 360);
}

void TBioEditor::accept()
{
    std::string error;
    // On failure the error is shown and the dialog stays open, so the text is not lost.
    if (!SaveWholeFile(AppPath() + "user.bio", FEdit->toPlainText().toStdString(), error)) {
        Dialogs().ShowMessage("Cannot write " + AppPath() + "user.bio: " + error);
        return;
    }
    QDialog::accept();
}
