/*
 * Points the program's app path at a fresh temporary folder for the life of one object, and reads
 * and writes files relative to it. The folder is removed with its QTemporaryDir member.
 */
#include "support/TempHome.h"

#include "settings/DataFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TTempHome::TTempHome()
{
    // The trailing separator lets File() join names by plain concatenation.
    FPath = WithTrailingSeparator(FDir.path().toStdString());
    SetAppPath(FPath);
}

TTempHome::~TTempHome()
{
    SetAppPath({});
}

void TTempHome::Write(std::string_view name, std::string_view bytes) const
{
    const QString path = QString::fromStdString(File(name));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes.data(), qint64(bytes.size()));
}

std::string TTempHome::Read(std::string_view name) const
{
    QFile f(QString::fromStdString(File(name)));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

bool TTempHome::Exists(std::string_view name) const
{
    return QFileInfo::exists(QString::fromStdString(File(name)));
}
