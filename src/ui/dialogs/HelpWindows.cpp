/*
 * Builds the two help dialogs. THelpWindow is a text browser loaded from the compiled-in guide
 * resource; ShowSection scrolls it to an anchor. TAboutDialog is a rich-text label filled with
 * product name, version and link macros, plus the Qt versions.
 */
#include "ui/dialogs/HelpWindows.h"

#include "Version.h"
#include "ui/platform/Icons.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

THelpWindow::THelpWindow(QWidget* parent) : QDialog(parent)
{
    // Registers the resource named guide, so the qrc:/guide URL given below can be loaded.
    Q_INIT_RESOURCE(guide);
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral(NIMBAL_PRODUCT " user guide"));
    FBrowser = new QTextBrowser(this);
    FBrowser->setObjectName(QStringLiteral("HelpText"));
    // Links leaving the guide open in the system browser instead of replacing the guide page.
    FBrowser->setOpenExternalLinks(true);
    FBrowser->setSource(QUrl(QStringLiteral("qrc:/guide/user-guide.html")));
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button emits rejected, which is wired to closing the dialog.
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FBrowser, 1);
    layout->addWidget(close);
    resize(760, 600);
}

void THelpWindow::ShowSection(const QString& anchor)
{
    // An empty name scrolls to the anchor named "top".
    if (anchor.isEmpty())
        FBrowser->scrollToAnchor(QStringLiteral("top"));
    else
        FBrowser->scrollToAnchor(anchor);
}

TAboutDialog::TAboutDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutDialog"));
    setWindowTitle(QStringLiteral("About " NIMBAL_PRODUCT));
    auto* icon = new QLabel(this);
    icon->setPixmap(ProgramIcon().pixmap(64, 64));
    auto* text = new QLabel(this);
    text->setObjectName(QStringLiteral("AboutText"));
    text->setTextFormat(Qt::RichText);
    text->setOpenExternalLinks(true);
    text->setText(QStringLiteral("<h2>" NIMBAL_PRODUCT "</h2>"
                                 "<p>Version " NIMBAL_VERSION "</p>"
                                 "<p>A desktop IRC client: channels and private talk, DCC chats and files, "
                                 "aliases, popups, events and scripts.</p>"
                                 "<p><a href=\"" NIMBAL_URL "\">" NIMBAL_URL "</a></p>"
                                 "<p>Built with Qt %1, running on Qt %2.</p>")
                      .arg(QLatin1String(QT_VERSION_STR), QLatin1String(qVersion())));
    auto* row = new QHBoxLayout;
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(close);
}
