/*
 * Keeps what a file server peer can reach inside the granted folder. ResolveServedPath checks a
 * peer's path argument first by its text (length, control bytes, absolute forms, leaving the
 * cleaned base) and then on disk, following links from the deepest existing part and comparing
 * canonical paths. DirectoryLines lists a folder for the peer and leaves out links that lead
 * outside the base. HoldsProgramFolder tells whether a folder contains the program folder;
 * IsWithinFolder is the prefix test under all of these, and CanonicalFolder gives the form it
 * compares.
 */
#include "dcc/FileServerPaths.h"

#include "settings/DataFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace {

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

bool HasControlCharacter(const std::string& s)
{
    return std::any_of(s.begin(), s.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F;
    });
}

bool LooksAbsolute(const std::string& s)
{
    // Backslashes are already slashes here, so "\x" counts as absolute too.
    if (!s.empty() && s[0] == '/')
        return true;
    // A drive letter, as a peer on another system would write an absolute path.
    return s.size() >= 2 && s[1] == ':' && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

// The no-break space, as UTF-8 so that the names around it stay readable.
const std::string kNbsp = "\xC2\xA0";

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

} // namespace

bool IsWithinFolder(const std::string& folder, const std::string& path)
{
    if (folder.empty() || path.empty())
        return false;
    // The folder itself counts as inside.
    if (path == folder)
        return true;
    // Comparing with a trailing "/" keeps "/srv/shared2" from counting as inside "/srv/shared".
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    return path.compare(0, prefix.size(), prefix) == 0;
}

std::string CanonicalFolder(const std::string& folder)
{
    QString canonical = QFileInfo(Q(folder)).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist; then the cleaned text is used. A
    // trailing "/" is always added.
    if (canonical.isEmpty())
        canonical = QDir::cleanPath(Q(folder));
    std::string out = canonical.toStdString();
    if (out.empty() || out.back() != '/')
        out += '/';
    return out;
}

TServedPath ResolveServedPath(const std::string& base, const std::string& current, const std::string& argument)
{
    TServedPath result;
    // Arguments longer than TServedPath::MaxArgument bytes or with control bytes are refused
    // before any path work.
    if (argument.size() > TServedPath::MaxArgument || HasControlCharacter(argument)) {
        result.Result = TServedPath::spInvalid;
        return result;
    }
    std::string relative = argument;
    // Backslashes become slashes so "..\x" is caught like "../x".
    std::replace(relative.begin(), relative.end(), '\\', '/');
    if (LooksAbsolute(relative)) {
        result.Result = TServedPath::spOutside;
        return result;
    }
    const std::string baseCanonical = QFileInfo(Q(base)).canonicalFilePath().toStdString();
    if (baseCanonical.empty())
        return result; // the granted folder itself is gone
    // Cleaned by text first: what lies outside is refused without asking the disk about it.
    const std::string lexicalBase = QDir::cleanPath(Q(base)).toStdString();
    // A current folder whose cleaned form is not under the base is ignored, and the argument is
    // taken from the base.
    const std::string from = IsWithinFolder(lexicalBase, QDir::cleanPath(Q(current)).toStdString()) ? current : base;
    const QString cleaned = QDir::cleanPath(Q(from + "/" + relative));
    // E.g. base "/srv/share", argument "../etc" cleans to "/srv/etc", which is outside; the disk
    // is not consulted.
    if (!IsWithinFolder(lexicalBase, cleaned.toStdString())) {
        result.Result = TServedPath::spOutside;
        return result;
    }
    // The deepest part that exists (or is a link) decides where the path really leads.
    QString existing = cleaned;
    bool whole = true;
    while (!QFileInfo::exists(existing) && !QFileInfo(existing).isSymLink()) {
        const QString parent = QFileInfo(existing).path();
        // Reaching the root without finding anything that exists leaves the result at its default.
        if (parent == existing)
            return result;
        existing = parent;
        whole = false;
    }
    const std::string canonical = QFileInfo(existing).canonicalFilePath().toStdString();
    if (canonical.empty())
        return result; // a link that leads nowhere
    // Canonical paths resolve links, so a link inside the tree that points elsewhere fails here
    // though the text passed.
    if (!IsWithinFolder(baseCanonical, canonical)) {
        result.Result = TServedPath::spOutside;
        return result;
    }
    // A missing tail below an inside folder leaves the default result; only a path that exists in
    // full gets spInside and its canonical form.
    if (!whole)
        return result;
    result.Result = TServedPath::spInside;
    result.Path = canonical;
    return result;
}

std::vector<std::string> DirectoryLines(const std::string& base, const std::string& folder, const std::string& mask)
{
    const std::string baseCanonical = QFileInfo(Q(base)).canonicalFilePath().toStdString();
    QString filter = Q(mask);
    // An empty mask or "*.*" lists everything.
    if (filter.isEmpty() || filter == QLatin1String("*.*"))
        filter = QStringLiteral("*");
    QDir dir(Q(folder));
    // Hidden and system entries are listed; "." and ".." are not.
    const QFileInfoList found = dir.entryInfoList({filter}, QDir::AllEntries | QDir::Hidden | QDir::System |
                                                                QDir::NoDotAndDotDot, QDir::NoSort);
    // Names taken out once: a large folder is sorted without making them again per comparison.
    std::vector<std::pair<QString, const QFileInfo*>> entries;
    entries.reserve(size_t(found.size()));
    for (const QFileInfo& entry : found)
        entries.emplace_back(entry.fileName(), &entry);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        const int c = a.first.compare(b.first, Qt::CaseInsensitive);
        // Order ignores case; names equal but for case are ordered by plain comparison, so the
        // order is the same on each listing.
        return c != 0 ? c < 0 : a.first < b.first;
    });
    std::vector<std::string> lines;
    lines.reserve(entries.size());
    const QLocale locale = QLocale::system();
    for (const auto& [name, info] : entries) {
        const QFileInfo& entry = *info;
        // A link is listed only when its target resolves and lies within the canonical base;
        // dangling links are dropped.
        if (entry.isSymLink()) {
            const std::string target = entry.canonicalFilePath().toStdString();
            if (target.empty() || !IsWithinFolder(baseCanonical, target))
                continue;
        }
        const bool folderEntry = entry.isDir();
        std::string line = name.toStdString() + Repeat(kNbsp, 8);
        if (folderEntry)
            line += "<DIR> ";
        // Folders show size 0; each line is the name, 8 no-break spaces, "<DIR> " for folders, 4
        // more, then size, 4 more and the short local date between two \x02 bytes.
        line += Repeat(kNbsp, 4) + "\x02" + std::to_string(folderEntry ? 0 : entry.size()) + Repeat(kNbsp, 4) +
                locale.toString(entry.lastModified(), QLocale::ShortFormat).toStdString() + "\x02";
        lines.push_back(std::move(line));
    }
    return lines;
}

bool HoldsProgramFolder(const std::string& folder)
{
    std::string shared = CanonicalFolder(folder);
    std::string program = CanonicalFolder(AppPath());
    shared.pop_back(); // IsWithinFolder wants the folder without its trailing "/"
    // Asks whether the program folder lies in the shared one; e.g. sharing "/opt" with the program
    // in "/opt/app" is true. Sharing "/" becomes empty after the pop and is put back as "/".
    return IsWithinFolder(shared.empty() ? std::string("/") : shared, program.substr(0, program.size() - 1));
}
