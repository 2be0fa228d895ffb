/*
 * TIniFile models an INI file in memory and keeps each line's raw text, so a save writes untouched
 * lines back as they were, except for the platform line ending. LoadFromBytes splits text into a
 * preamble and sections; each section holds its lines and a lowercase key index, and FSectionIndex
 * finds sections regardless of case. Writers change a line's Value and clear its Raw, so ToBytes
 * rebuilds only changed lines, and they keep the indexes in step. Save refuses a model whose file
 * could not be read, and SaveWholeFile replaces the old file only with a complete new one.
 */
#include "settings/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <charconv>
#include <limits>

namespace {

bool IsBlank(char c)
{
    // Only space and tab are trimmed; other whitespace stays part of keys and values.
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s)
{
    size_t b = 0;
    while (b < s.size() && IsBlank(s[b]))
        ++b;
    size_t e = s.size();
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

#ifdef Q_OS_WIN
// Reading accepts both line endings, because a trailing CR is stripped from each line.
constexpr std::string_view kLineEnd = "\r\n";
#else
constexpr std::string_view kLineEnd = "\n";
#endif

} // namespace

std::string LowerAscii(std::string_view text)
{
    // Only ASCII letters fold, and bytes of UTF-8 text are unchanged, so lookups ignore case for
    // ASCII letters only.
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

std::string UpperAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return out;
}

bool SameTextAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

TIniFile::TIniFile(std::string fileName) : FFileName(std::move(fileName)) {}

void TIniFile::TSection::Reindex()
{
    Index.clear();
    for (size_t i = 0; i < Lines.size(); ++i)
        if (!Lines[i].Key.empty())
            Index.try_emplace(LowerAscii(Lines[i].Key), i);
}

void TIniFile::ReindexSections()
{
    FSectionIndex.clear();
    // For duplicate section names the first section answers lookups, and all of them are written
    // back.
    for (size_t i = 0; i < FSections.size(); ++i)
        FSectionIndex.try_emplace(LowerAscii(FSections[i].Name), i);
}

bool TIniFile::Load()
{
    FLastError.clear();
    // The model is emptied first, so a failed load leaves no stale contents.
    LoadFromBytes({});
    QFileInfo info(QString::fromUtf8(FFileName));
    if (!info.exists())
        return true;
    // What could not be read must never be written back: the empty model would replace it.
    if (info.isDir()) {
        FLastError = FFileName + " is a folder, not a file";
        // Set after LoadFromBytes has reset it; Save checks this flag.
        FUnreadable = true;
        return false;
    }
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly)) {
        FLastError = "Cannot read " + FFileName + ": " + file.errorString().toStdString();
        FUnreadable = true;
        return false;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        FLastError = "Cannot read " + FFileName + ": " + file.errorString().toStdString();
        FUnreadable = true;
        return false;
    }
    LoadFromBytes(std::string_view(bytes.constData(), size_t(bytes.size())));
    return true;
}

void TIniFile::LoadFromBytes(std::string_view bytes)
{
    FUnreadable = false;
    // Text that is not INI at all (a binary, a system file named by mistake): readers get
    // what little can be parsed, and callers can refuse to write over it.
    FForeign = bytes.find('\0') != std::string_view::npos;
    FPreamble.clear();
    FSections.clear();
    FSectionIndex.clear();
    TSection* current = nullptr;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t nl = bytes.find('\n', pos);
        std::string_view line = bytes.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        // A last line without a newline is still read, and a trailing newline adds no empty line.
        pos = nl == std::string_view::npos ? bytes.size() : nl + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        std::string_view t = Trim(line);
        // The name is the trimmed text up to the first ']': "[ Colors ] ;x" gives "Colors", and
        // the whole line stays in HeaderRaw.
        if (!t.empty() && t.front() == '[') {
            size_t close = t.find(']');
            if (close != std::string_view::npos) {
                FSections.push_back(TSection{std::string(Trim(t.substr(1, close - 1))), std::string(line), {}, {}});
                // current is taken again after each push_back, because the vector may move its
                // elements.
                current = &FSections.back();
                continue;
            }
        }
        TLine entry{std::string(line), {}, {}};
        size_t eq = t.find('=');
        // Only ";" opens a comment: keys such as "#chan" must read back as they were written.
        bool comment = !t.empty() && t.front() == ';';
        // Text before the first section marks the file as foreign, just as a NUL byte does.
        if (!current && !comment && !t.empty())
            FForeign = true;
        // "a = b " gives key "a" and value "b". A line like "=x", a comment, or a line without '='
        // is kept only as raw text.
        if (current && !comment && eq != std::string_view::npos) {
            std::string_view key = Trim(t.substr(0, eq));
            if (!key.empty()) {
                entry.Key = std::string(key);
                entry.Value = std::string(Trim(t.substr(eq + 1)));
            }
        }
        if (current)
            current->Lines.push_back(std::move(entry));
        else
            FPreamble.push_back(std::move(entry.Raw));
    }
    for (TSection& s : FSections)
        s.Reindex();
    ReindexSections();
}

std::string TIniFile::ToBytes() const
{
    std::string out;
    for (const std::string& l : FPreamble) {
        out += l;
        out += kLineEnd;
    }
    for (const TSection& s : FSections) {
        // Sections added by SectionForWrite have no header text and are written as "[Name]".
        out += s.HeaderRaw.empty() ? '[' + s.Name + ']' : s.HeaderRaw;
        out += kLineEnd;
        for (const TLine& l : s.Lines) {
            // Changed or new entries are rebuilt as "key=value" with no spaces; untouched lines
            // keep their spacing and case.
            if (!l.Key.empty() && l.Raw.empty())
                out += l.Key + '=' + l.Value;
            else
                out += l.Raw;
            out += kLineEnd;
        }
    }
    return out;
}

bool TIniFile::Save()
{
    FLastError.clear();
    if (FUnreadable) {
        // Writing here would replace unread contents with an empty model.
        FLastError = FFileName + " could not be read, so it is not written";
        return false;
    }
    std::string error;
    if (!SaveWholeFile(FFileName, ToBytes(), error)) {
        FLastError = "Cannot write " + FFileName + ": " + error;
        return false;
    }
    return true;
}

bool SaveWholeFile(const std::string& fileName, std::string_view bytes, std::string& error)
{
    // QSaveFile writes to a temporary file and replaces the target only when commit succeeds.
    QSaveFile file(QString::fromUtf8(fileName));
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString().toStdString();
        return false;
    }
    // write() only fills a buffer and commit() does not notice a flush that failed (a full
    // disk): flushed and measured first, the old file is replaced only by the whole new one.
    if (file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !file.flush() ||
        file.error() != QFileDevice::NoError || file.size() != qint64(bytes.size())) {
        // With no error recorded, a size that does not match is taken to mean a full disk.
        error = file.error() != QFileDevice::NoError ? file.errorString().toStdString() : "the disk is full";
        // Discards the temporary file, so the original stays untouched.
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        error = file.errorString().toStdString();
        return false;
    }
    return true;
}

const TIniFile::TSection* TIniFile::FindSection(std::string_view section) const
{
    auto it = FSectionIndex.find(LowerAscii(section));
    // The pointer stays valid only until a section is added or erased.
    return it == FSectionIndex.end() ? nullptr : &FSections[it->second];
}

TIniFile::TSection* TIniFile::FindSection(std::string_view section)
{
    auto it = FSectionIndex.find(LowerAscii(section));
    return it == FSectionIndex.end() ? nullptr : &FSections[it->second];
}

TIniFile::TSection& TIniFile::SectionForWrite(std::string_view section)
{
    if (TSection* s = FindSection(section))
        return *s;
    // A new section goes at the end of the file; its name is kept as given, and the index holds
    // the lowercase form.
    FSections.push_back(TSection{std::string(section), {}, {}, {}});
    FSectionIndex.emplace(LowerAscii(section), FSections.size() - 1);
    return FSections.back();
}

const std::string* TIniFile::FindValue(std::string_view section, std::string_view key) const
{
    const TSection* s = FindSection(section);
    if (!s)
        return nullptr;
    auto it = s->Index.find(LowerAscii(key));
    return it == s->Index.end() ? nullptr : &s->Lines[it->second].Value;
}

bool TIniFile::SectionExists(std::string_view section) const
{
    return FindSection(section) != nullptr;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const
{
    return FindValue(section, key) != nullptr;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const
{
    const std::string* v = FindValue(section, key);
    return v ? *v : std::string(def);
}

bool TIniFile::ParseInteger(std::string_view text, int64_t& value)
{
    // Accepts a sign, then "$" or "0x" for hexadecimal, then digits with nothing after: "-$10"
    // gives -16, " 0x1F " gives 31, and "12a" fails.
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (!text.empty() && text.front() == '$') {
        base = 16;
        text.remove_prefix(1);
    } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return false;
    uint64_t v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
    // value is left unchanged on any failure.
    if (ec != std::errc() || ptr != text.data() + text.size() || v > (uint64_t(1) << 32))
        return false;
    value = negative ? -int64_t(v) : int64_t(v);
    return true;
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int def) const
{
    const std::string* v = FindValue(section, key);
    int64_t n = 0;
    if (!v || !ParseInteger(*v, n))
        return def;
    // Hexadecimal values may name all 32 bits (colours written as $80000005).
    if (n > std::numeric_limits<int32_t>::max() && n <= std::numeric_limits<uint32_t>::max())
        return int(int32_t(uint32_t(n)));
    // Any other value outside the int range gives def.
    if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
        return def;
    return int(n);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const
{
    // Any nonzero number is true; text such as "true" does not parse and gives def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

uint32_t TIniFile::ReadColour(std::string_view section, std::string_view key, uint32_t def) const
{
    const std::string* v = FindValue(section, key);
    int64_t n = 0;
    // Both forms are accepted: "-2147483643" and "$80000005" both give 0x80000005.
    if (!v || !ParseInteger(*v, n) || n < std::numeric_limits<int32_t>::min() ||
        n > std::numeric_limits<uint32_t>::max())
        return def;
    return uint32_t(n);
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    // An empty or blank key is ignored.
    std::string_view k = Trim(key);
    if (k.empty())
        return;
    // Line breaks would split the entry into garbage lines on the next read.
    std::string v(Trim(value));
    // "a\r\nb" is stored as "a  b" with two spaces.
    std::replace(v.begin(), v.end(), '\n', ' ');
    std::replace(v.begin(), v.end(), '\r', ' ');
    TSection& s = SectionForWrite(section);
    auto it = s.Index.find(LowerAscii(k));
    if (it != s.Index.end()) {
        TLine& l = s.Lines[it->second];
        // An equal value keeps Raw, so the line is written back exactly as it was.
        if (l.Value != v) {
            l.Value = std::move(v);
            l.Raw.clear();
        }
        return;
    }
    // New keys go after the section's last entry, before trailing blank lines and comments.
    size_t at = s.Lines.size();
    // Only lines whose text is blank are stepped over: with lines "k=1", "", "" the new key goes
    // at position 1.
    while (at > 0 && s.Lines[at - 1].Key.empty() && Trim(s.Lines[at - 1].Raw).empty())
        --at;
    s.Lines.insert(s.Lines.begin() + std::ptrdiff_t(at), TLine{{}, std::string(k), std::move(v)});
    // An insert in the middle shifts later positions, so the index is rebuilt.
    if (at == s.Lines.size() - 1)
        s.Index.emplace(LowerAscii(k), at);
    else
        s.Reindex();
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int value)
{
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

void TIniFile::WriteColour(std::string_view section, std::string_view key, uint32_t value)
{
    // 0x80000005 is stored as "-2147483643", which ReadColour and ReadInteger both read back.
    WriteString(section, key, std::to_string(int32_t(value)));
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key)
{
    TSection* s = FindSection(section);
    if (!s)
        return;
    std::string lower = LowerAscii(key);
    auto before = s->Lines.size();
    // Removes every line with that key, duplicates included, ignoring case.
    std::erase_if(s->Lines, [&](const TLine& l) { return !l.Key.empty() && LowerAscii(l.Key) == lower; });
    if (s->Lines.size() != before)
        s->Reindex();
}

void TIniFile::EraseSection(std::string_view section)
{
    std::string lower = LowerAscii(section);
    auto before = FSections.size();
    // Removes every section with that name.
    std::erase_if(FSections, [&](const TSection& s) { return LowerAscii(s.Name) == lower; });
    if (FSections.size() != before)
        ReindexSections();
}

std::vector<std::string> TIniFile::ReadSections() const
{
    std::vector<std::string> out;
    // Names come in file order, duplicates included.
    for (const TSection& s : FSections)
        out.push_back(s.Name);
    return out;
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const
{
    std::vector<std::string> out;
    if (const TSection* s = FindSection(section))
        for (const TLine& l : s->Lines)
            if (!l.Key.empty())
                out.push_back(l.Key);
    return out;
}

std::vector<std::string> TIniFile::ReadList(std::string_view section, std::string_view prefix) const
{
    std::vector<std::string> out;
    std::string p(prefix);
    // Prefix "n" with nCount=2 reads n1 and n2; a missing entry reads as empty.
    int count = ReadInteger(section, p + "Count", 0);
    // A damaged Count must not make us build billions of empty entries.
    const TSection* s = FindSection(section);
    // The cap is the section's line count plus 10000: 3 lines with Count 999999 give 10003
    // entries, and a negative Count gives none.
    count = std::min<int>(count, int((s ? s->Lines.size() : 0) + 10000));
    for (int i = 1; i <= count; ++i)
        out.push_back(ReadString(section, p + std::to_string(i), ""));
    return out;
}

void TIniFile::WriteList(std::string_view section, std::string_view prefix, const std::vector<std::string>& items)
{
    std::string p(prefix);
    WriteInteger(section, p + "Count", int(items.size()));
    for (size_t i = 0; i < items.size(); ++i)
        WriteString(section, p + std::to_string(i + 1), items[i]);
}
