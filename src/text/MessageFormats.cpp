/*
 * Keeps the table of message formats that the event lines are worded with, loaded from a user's
 * format file over defaults compiled in as a Qt resource. LoadFormats reads the whole file, and
 * SplitLines and ParseFormats turn each "Name=value" line into a table index through FindFormat.
 * Names the file lacks take the shipped text, entries that use more texts than they are given are
 * reported, and only then does the new table replace Formats(). MessageFormat reads that table,
 * which starts as a copy of the shipped one. ReadFormatFile and WriteFormatFile pass raw entries
 * to and from the settings dialog without checking names.
 */
#include "text/MessageFormats.h"

#include "settings/DataFolders.h"
#include "settings/IniFile.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <functional>

// The shipped files are compiled into the core library; a static library must register them.
static void InitFormatResources()
{
    // Q_INIT_RESOURCE has to be used outside any namespace, which is why this helper stands before
    // the anonymous namespace; ShippedFormats calls it before opening the resource.
    Q_INIT_RESOURCE(defaults);
}

namespace {

constexpr size_t kFormatCount = size_t(TMessageFormat::Count);

struct TFormatInfo
{
    std::string_view Name;
    // -1 marks the date-time patterns, which LoadFormats leaves out of the argument check.
    int ArgCount;
};

// Indices into this table are enum values cast to size_t, so the entries keep the order of
// TMessageFormat.
constexpr std::array<TFormatInfo, kFormatCount> kFormats = {{
    {"General Time Format", -1},
    {"Timestamps", -1},
    {"Server Connect", 2},
    {"Server Connect (2)", 2},
    {"Log Open", 1},
    {"Log Ident", 1},
    {"Log Close", 1},
    {"Channel Action", 2},
    {"Channel Mode Is", 2},
    {"Channel Mode Changed", 3},
    {"Invite", 3},
    {"Joined Channel", 1},
    {"Join Channel", 2},
    {"Join Channel (Full)", 3},
    {"Kicked From Channel", 3},
    {"Kick From Channel", 3},
    {"Server Kill", 3},
    {"Nick Change", 2},
    {"Nick Changed", 1},
    {"Part Channel", 3},
    {"Quit Channel", 2},
    {"Topic Is", 1},
    {"Topic Info", 2},
    {"Topic Changed", 2},
    {"CTCP", 0},
    {"Disconnected", 0},
}};

// A format file is a few kilobytes; anything this big is not one.
constexpr qint64 kMaxFileSize = 1 << 20;


// Only spaces and tabs count as blanks.
std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Trims the name and then compares it without regard to ASCII case, so " join channel " gives 12
// (JoinChannel); -1 when no entry matches.
int FindFormat(std::string_view name)
{
    name = TrimBlanks(name);
    for (size_t i = 0; i < kFormatCount; ++i)
        if (SameTextAscii(kFormats[i].Name, name))
            return int(i);
    return -1;
}

struct TLine
{
    size_t Number;
    std::string_view Text;
};

// The lines of a file without line ends and without a leading byte-order mark.
std::vector<TLine> SplitLines(std::string_view bytes)
{
    // A UTF-8 byte-order mark written by an editor would otherwise become part of the first name.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    std::vector<TLine> lines;
    // Line numbers start at 1 and count blank lines too, so problem reports point at the line an
    // editor shows.
    size_t number = 0;
    while (!bytes.empty()) {
        const size_t nl = bytes.find('\n');
        std::string_view line = bytes.substr(0, nl);
        bytes = nl == std::string_view::npos ? std::string_view() : bytes.substr(nl + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back({++number, line});
    }
    return lines;
}

bool ReadWhole(const std::string& fileName, std::string& bytes, std::string* error)
{
    QFile file(QString::fromUtf8(fileName));
    // A folder or a file that cannot be opened is reported the same way; error may be null.
    if (QFileInfo(file).isDir() || !file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = "cannot be read";
        return false;
    }
    if (file.size() > kMaxFileSize) {
        if (error)
            *error = "is too large to be a format file";
        return false;
    }
    bytes = file.readAll().toStdString();
    return true;
}

using TFormats = std::array<std::string, kFormatCount>;

// "Name=value" lines into the table; the first line of a name counts. Each line that is
// neither adds a problem.
void ParseFormats(std::string_view bytes, TFormats& formats, std::array<bool, kFormatCount>& seen,
                  const std::function<void(const std::string&)>& problem);

// The formats the program ships: what stands in for every name a user's file lacks.
const TFormats& ShippedFormats()
{
    // Built once, on first use; parse problems are dropped, and if the resource cannot be opened
    // every shipped text is empty.
    static const TFormats shipped = [] {
        InitFormatResources();
        TFormats formats;
        std::array<bool, kFormatCount> seen{};
        QFile file(QStringLiteral(":/defaults/nimbal.fmt"));
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            ParseFormats(std::string_view(bytes.constData(), size_t(bytes.size())), formats, seen,
                         [](const std::string&) {});
        }
        return formats;
    }();
    return shipped;
}

TFormats& Formats()
{
    // The one table that LoadFormats replaces and MessageFormat reads. Moving a new array in
    // assigns element by element, so references that MessageFormat handed out stay valid and show
    // the new text.
    static TFormats formats = ShippedFormats();
    return formats;
}

std::string Quoted(std::string_view text)
{
    // Cuts at 60 bytes: a 70-byte text shows its first 60 bytes followed by "..." inside the
    // quotes.
    return "\"" + std::string(text.substr(0, 60)) + (text.size() > 60 ? "...\"" : "\"");
}

void ParseFormats(std::string_view bytes, TFormats& formats, std::array<bool, kFormatCount>& seen,
                  const std::function<void(const std::string&)>& problem)
{
    for (const TLine& line : SplitLines(bytes)) {
        if (TrimBlanks(line.Text).empty())
            continue;
        // The split is at the first "=", so values may contain "="; the name is trimmed by
        // FindFormat, but the value is kept exactly, leading blanks included.
        const size_t eq = line.Text.find('=');
        const std::string where = ", line " + std::to_string(line.Number) + ": ";
        if (eq == std::string_view::npos) {
            problem(where + Quoted(line.Text) + " is not Name=value.");
            continue;
        }
        const std::string_view name = line.Text.substr(0, eq);
        const int index = FindFormat(name);
        if (index < 0) {
            problem(where + Quoted(TrimBlanks(name)) + " is not the name of a message format.");
            continue;
        }
        // Later lines for the same name are skipped without a problem report.
        if (seen[size_t(index)])
            continue; // the first line of a name counts
        seen[size_t(index)] = true;
        formats[size_t(index)] = std::string(line.Text.substr(eq + 1));
    }
}

} // namespace

std::string_view MessageFormatName(TMessageFormat format)
{
    // The modulo keeps any enum value inside the table; Count itself reads entry 0.
    return kFormats[size_t(format) % kFormatCount].Name;
}

int MessageFormatArgCount(TMessageFormat format)
{
    return kFormats[size_t(format) % kFormatCount].ArgCount;
}

std::string FormatFileName()
{
    return AppPath() + "nimbal.fmt";
}

bool LoadFormats(std::vector<std::string>* problems)
{
    return LoadFormats(FormatFileName(), problems);
}

bool LoadFormats(const std::string& fileName, std::vector<std::string>* problems)
{
    // Problems are prefixed with the bare file name, not the full path.
    const std::string shortName = QFileInfo(QString::fromUtf8(fileName)).fileName().toStdString();
    auto problem = [&](const std::string& text) {
        if (problems)
            problems->push_back(shortName + text);
    };
    std::string bytes, error;
    // On a failed read the table is left untouched; a file that does not exist adds no problem.
    if (!ReadWhole(fileName, bytes, &error)) {
        // No file at all is normal before the first start; other failures are worth a word.
        if (QFileInfo::exists(QString::fromUtf8(fileName)))
            problem(" " + error + "; the message formats stay as they were.");
        return false;
    }
    // The new table is built apart from the current one and only replaces it at the end.
    TFormats formats;
    std::array<bool, kFormatCount> seen{};
    ParseFormats(bytes, formats, seen, problem);
    // An empty, cut-off or partly wrong file must not leave event lines blank.
    for (size_t i = 0; i < kFormatCount; ++i)
        if (!seen[i])
            formats[i] = ShippedFormats()[i];
    // Only a surplus is reported: a format that uses fewer texts than it is given is fine, and one
    // that uses more is still kept as written.
    for (size_t i = 0; i < kFormatCount; ++i) {
        const int given = kFormats[i].ArgCount;
        if (given < 0)
            continue;
        const size_t used = FormatArgCount(formats[i]);
        if (used > size_t(given))
            problem(": \"" + std::string(kFormats[i].Name) + "\" uses " + std::to_string(used) + " texts but is given " +
                    std::to_string(given) + "; the rest stay as written.");
    }
    Formats() = std::move(formats);
    return true;
}

const std::string& MessageFormat(TMessageFormat format)
{
    return Formats()[size_t(format) % kFormatCount];
}

const std::string& MessageFormat(std::string_view name)
{
    static const std::string empty;
    const int index = FindFormat(name);
    // Unknown names get a reference to one static empty string, so the result never dangles.
    return index < 0 ? empty : Formats()[size_t(index)];
}

// Returns every line with "=" in file order, including duplicates and unknown names, untrimmed;
// unreadable files give an empty list, and lines without "=" are dropped.
std::vector<std::pair<std::string, std::string>> ReadFormatFile(const std::string& fileName)
{
    std::vector<std::pair<std::string, std::string>> entries;
    std::string bytes;
    if (!ReadWhole(fileName, bytes, nullptr))
        return entries;
    for (const TLine& line : SplitLines(bytes)) {
        const size_t eq = line.Text.find('=');
        if (eq != std::string_view::npos)
            entries.emplace_back(std::string(line.Text.substr(0, eq)), std::string(line.Text.substr(eq + 1)));
    }
    return entries;
}

bool WriteFormatFile(const std::string& fileName, const std::vector<std::pair<std::string, std::string>>& entries)
{
#ifdef Q_OS_WIN
    // Line ends follow the platform; SplitLines reads both forms.
    constexpr std::string_view lineEnd = "\r\n";
#else
    constexpr std::string_view lineEnd = "\n";
#endif
    std::string bytes;
    for (const auto& [name, value] : entries) {
        // A line break would turn the rest of an entry into a line of its own, and "=" in a
        // name would move the split.
        std::string cleanName = name, cleanValue = value;
        for (char& c : cleanName)
            if (c == '\r' || c == '\n' || c == '=')
                c = ' ';
        // "=" may stay in a value, because reading splits at the first "=", which lies in the name
        // part.
        for (char& c : cleanValue)
            if (c == '\r' || c == '\n')
                c = ' ';
        bytes.append(cleanName).append("=").append(cleanValue).append(lineEnd);
    }
    std::string error;
    // The error text from SaveWholeFile is discarded; callers only see the result.
    return SaveWholeFile(fileName, bytes, error);
}
