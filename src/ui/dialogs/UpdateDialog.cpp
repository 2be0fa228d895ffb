/*
 * Builds a non-modal window that offers a newer version, with the notes read-only beside the
 * program icon and three buttons. Download opens the given address only when it is an http or
 * https one, and otherwise the general download page, then accepts. WWW always opens the download
 * page and leaves the window open. Every way of closing passes through done, which turns automatic
 * update checks off when the check box is ticked.
 */
#include "ui/dialogs/UpdateDialog.h"

#include "platform/Platform.h"
#include "services/UpdateCheck.h"
#include "ui/platform/Icons.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Version.h"

TUpdateDialog::TUpdateDialog(const QString& notes, const QString& downloadUrl, QWidget* parent)
    : QDialog(parent), FDownloadUrl(downloadUrl)
{
    setObjectName(QStringLiteral("UpdateForm"));
    setWindowTitle(QStringLiteral("A new version of " NIMBAL_PRODUCT " is available"));
    // The caller creates the window with new and calls show() without keeping a pointer, so the
    // window deletes itself once it is closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    auto* icon = new QLabel(this);
    icon->setPixmap(ProgramIcon().pixmap(48, 48));
    FNotes = new QPlainTextEdit(notes, this);
    FNotes->setReadOnly(true);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(FNotes, 1);

    FDontShow = new QCheckBox(QStringLiteral("Don't show this again"), this);
    auto* download = new QPushButton(QStringLiteral("Download"), this);
    auto* www = new QPushButton(QStringLiteral("WWW"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    download->setDefault(true);
    connect(download, &QPushButton::clicked, this, [this] {
        // Only web addresses are opened: the file came from the network.
        const QString url = FDownloadUrl.startsWith(QLatin1String("https://")) ||
                                    FDownloadUrl.startsWith(QLatin1String("http://"))
                                ? FDownloadUrl
                                : QString::fromStdString(DownloadPageAddress());
        Platform().OpenDocument(url.toStdString());
        accept();
    });
    connect(www, &QPushButton::clicked, this, [] { Platform().OpenDocument(DownloadPageAddress()); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FDontShow, 1);
    buttons->addWidget(download);
    buttons->addWidget(www);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    resize(480, 300);
}

// Download's accept, Cancel, Escape and the title-bar close button all end up here, so the check
// box is honoured whichever of them is used.
void TUpdateDialog::done(int result)
{
    if (FDontShow->isChecked())
        DisableAutoUpdate();
    QDialog::done(result);
}
