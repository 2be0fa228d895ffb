/*
 * Two modal dialogs that work on a request or send query held by reference. The request dialog
 * shows who offers a file transfer or a chat and, for a file, its name, size, a save path and an
 * optional warning; its buttons only record an answer. Its Run executes the dialog and only then
 * writes the save path and the warning switch back into the request. The send dialog asks for a
 * nick, files and the turbo switch; its Run reports whether the query is complete enough to send.
 */
#include "ui/dialogs/DCCRequestDialog.h"

#include "text/TextUtils.h"

#include "ui/dialogs/DialogButtons.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Reads the bytes as UTF-8, which is how QString::fromStdString converts.
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Names from other people are shown as text, never as markup.
QLabel* PlainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    // Selectable so the user can copy the text, yet not editable.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

TDCCRequestDialog::TDCCRequestDialog(TDCCRequest& request, bool file, QWidget* parent)
    : QDialog(parent), FRequest(request), FFile(file)
{
    setObjectName(file ? QStringLiteral("DCCFileRequest") : QStringLiteral("DCCChatRequest"));
    setWindowTitle(file ? QStringLiteral("DCC File Request") : QStringLiteral("DCC Chat Request"));
    // Only the chat request is kept above other windows.
    if (!file)
        setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(file ? QStringLiteral("Incoming DCC File Transfer request from:")
                                      : QStringLiteral("Incoming DCC Chat request from:"),
                                 this));
    // Shown as "nick (from)" in one plain label.
    layout->addWidget(PlainLabel(Q(request.Nick + " (" + request.From + ")"), this));
    if (file) {
        auto* form = new QFormLayout;
        form->addRow(QStringLiteral("Name:"), PlainLabel(Q(request.FileName), this));
        form->addRow(QStringLiteral("Size:"), PlainLabel(Q(FormatByteSize(request.Size)), this));
        auto* row = new QHBoxLayout;
        FSaveAs = new QLineEdit(Q(request.SavePath), this);
        FSaveAs->setObjectName(QStringLiteral("SaveAs"));
        // Wide enough to read the whole path (within reason for the screen): where a file goes
        // is what the user decides here.
        const QFontMetrics metrics = FSaveAs->fontMetrics();
        // Two thirds of the screen's available width, or 900 pixels while the widget has no screen
        // yet.
        const int room = screen() ? screen()->availableGeometry().width() * 2 / 3 : 900;
        const int wanted = metrics.horizontalAdvance(FSaveAs->text()) + metrics.averageCharWidth() * 4;
        // The path's width plus four characters, at least fifty characters, at most the room
        // (never below 300). Example: average width 8, path 400 gives 432; the floor is 400; with
        // a 1920 screen the room is 1280, so the minimum width is 432.
        FSaveAs->setMinimumWidth(std::min(std::max(wanted, metrics.averageCharWidth() * 50), std::max(room, 300)));
        auto* browse = new QPushButton(QStringLiteral("..."), this);
        connect(browse, &QPushButton::clicked, this, &TDCCRequestDialog::Browse);
        row->addWidget(FSaveAs, 1);
        row->addWidget(browse);
        form->addRow(QStringLiteral("Save As:"), row);
        layout->addLayout(form);
        // Without the warning FDontShow stays null, and Run then leaves ShowWarning as it is.
        if (request.ShowWarning) {
            layout->addWidget(PlainLabel(
                QStringLiteral("WARNING! Some files downloaded from the internet may contain viruses or may cause "
                               "damage to your computer. Only accept files from a trusted source and scan all files "
                               "with anti-virus software."),
                this));
            FDontShow = new QCheckBox(QStringLiteral("Don't show this again"), this);
            layout->addWidget(FDontShow);
        }
    }
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ignoreButton = buttons->addButton(QStringLiteral("Ignore User"), QDialogButtonBox::ActionRole);
    QPushButton* acceptButton = buttons->addButton(QStringLiteral("Accept"), QDialogButtonBox::AcceptRole);
    QPushButton* declineButton = buttons->addButton(QStringLiteral("Decline"), QDialogButtonBox::RejectRole);
    // Enter declines, so nothing is accepted by a stray key press.
    declineButton->setDefault(true);
    // Ignore also accepts the dialog, so exec's result cannot tell Ignore from Accept; FAnswer
    // does.
    connect(ignoreButton, &QPushButton::clicked, this, [this] {
        FAnswer = TDialogs::daIgnoreUser;
        QDialog::accept();
    });
    connect(acceptButton, &QPushButton::clicked, this, [this] {
        FAnswer = TDialogs::daAccept;
        QDialog::accept();
    });
    connect(declineButton, &QPushButton::clicked, this, [this] {
        FAnswer = TDialogs::daDecline;
        // Escape or closing the window rejects too and leaves FAnswer at its initial daDecline.
        reject();
    });
    layout->addWidget(buttons);
}

void TDCCRequestDialog::Browse()
{
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Save As"), FSaveAs->text(),
                                                      QStringLiteral("All Files (*.*)"));
    // A cancelled file dialog returns an empty name, which keeps the path shown.
    if (!file.isEmpty())
        FSaveAs->setText(file);
}

TDialogs::TDCCAnswer TDCCRequestDialog::Run()
{
    // The result of exec is not used: the answer comes from FAnswer.
    exec();
    // Written back whatever the answer, but only for the file request, where the field exists.
    if (FSaveAs)
        FRequest.SavePath = FSaveAs->text().toStdString();
    // A checked "Don't show this again" turns ShowWarning off.
    if (FDontShow)
        FRequest.ShowWarning = !FDontShow->isChecked();
    return FAnswer;
}

TDCCSendDialog::TDCCSendDialog(TDCCSendQuery& query, QWidget* parent) : QDialog(parent), FQuery(query)
{
    setObjectName(QStringLiteral("DCCFileSender"));
    setWindowTitle(QStringLiteral("DCC File Sender"));
    auto* form = new QFormLayout(this);
    FNick = new QLineEdit(Q(query.Nick), this);
    FNick->setObjectName(QStringLiteral("Nick"));
    form->addRow(QStringLiteral("Nick:"), FNick);
    // With AskNick off the nick row is hidden, label included.
    FNick->setVisible(query.AskNick);
    if (QWidget* label = form->labelForField(FNick))
        label->setVisible(query.AskNick);
    auto* row = new QHBoxLayout;
    FFiles = new QLineEdit(this);
    FFiles->setObjectName(QStringLiteral("Files"));
    // Read-only, so files enter only through Browse.
    FFiles->setReadOnly(true);
    auto* browse = new QPushButton(QStringLiteral("Browse..."), this);
    row->addWidget(FFiles, 1);
    row->addWidget(browse);
    form->addRow(QStringLiteral("Files:"), row);
    FTurbo = new QCheckBox(QStringLiteral("Turbo (no acknowledgements)"), this);
    FTurbo->setChecked(query.Turbo);
    form->addRow(FTurbo);
    auto* buttons = OkCancelButtons(this);
    form->addRow(buttons);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QStringList files = QFileDialog::getOpenFileNames(this, QStringLiteral("Send files"), Q(FQuery.Folder),
                                                                QStringLiteral("All Files (*.*)"));
        // Cancelling the file dialog keeps the earlier choice.
        if (files.isEmpty())
            return;
        // The choice replaces the query's file list at once, before the dialog is accepted or
        // cancelled.
        FQuery.Files.clear();
        for (const QString& f : files)
            FQuery.Files.push_back(f.toStdString());
        FFiles->setText(files.join(QStringLiteral("; ")));
    });
}

bool TDCCSendDialog::Run()
{
    // An empty file list in the query leaves the field empty too.
    if (FQuery.Files.empty())
        FFiles->clear();
    if (exec() != QDialog::Accepted)
        return false;
    // The nick is trimmed and stored even when it was not asked for.
    FQuery.Nick = FNick->text().trimmed().toStdString();
    FQuery.Turbo = FTurbo->isChecked();
    // True only with at least one file and, when a nick is asked, a non-blank one; a nick of
    // spaces trims to empty and gives false.
    return (!FQuery.AskNick || !FQuery.Nick.empty()) && !FQuery.Files.empty();
}
