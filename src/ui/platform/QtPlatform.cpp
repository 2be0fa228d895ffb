#include "ui/platform/QtPlatform.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

bool TQtPlatform::OpenDocument(const std::string& target)
{
    const QString text = QString::fromStdString(target);
    const QUrl url = QFileInfo::exists(text) ? QUrl::fromLocalFile(text) : QUrl(text);
    return url.isValid() && QDesktopServices::openUrl(url);
}

void TQtPlatform::Beep()
{
    QApplication::beep();
}

std::string TQtPlatform::ClipboardText()
{
    return QApplication::clipboard()->text().toStdString();
}

void TQtPlatform::SetClipboardText(const std::string& text)
{
    QApplication::clipboard()->setText(QString::fromStdString(text));
}
