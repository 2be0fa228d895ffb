/*
 * Reads a text file as a list of lines without their line ends, and writes such a list back with a
 * CR LF after each line through QSaveFile.
 */
#include "settings/TextLines.h"

#include <QFile>
#include <QSaveFile>

std::vector<std::string> ReadTextLines(const std::string& path, bool& exists)
{
    std::vector<std::string> lines;
    QFile file(QString::fromStdString(path));
    exists = file.open(QIODevice::ReadOnly);
    if (!exists)
        return lines;
    for (QByteArray line : file.readAll().split('\n')) {
        // Splitting at LF leaves the CR of a CR LF ending on the line, so dropping it makes both
        // kinds of file read alike.
        if (line.endsWith('\r'))
            line.chop(1);
        lines.push_back(line.toStdString());
    }
    if (!lines.empty() && lines.back().empty())
        lines.pop_back(); // the end of the last line, not a line of its own
    return lines;
}

bool WriteTextLines(const std::string& path, const std::vector<std::string>& lines)
{
    QSaveFile file(QString::fromStdString(path));
    // After a failed open, every write is skipped and commit is never reached.
    bool ok = file.open(QIODevice::WriteOnly);
    for (const std::string& line : lines) {
        ok = ok && file.write(line.data(), qint64(line.size())) == qint64(line.size());
        ok = ok && file.write("\r\n", 2) == 2;
    }
    return ok && file.commit();
}
