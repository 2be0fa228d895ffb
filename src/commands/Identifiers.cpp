#include "commands/Identifiers.h"

#include "Version.h"
#include "commands/CommandSeams.h"
#include "commands/ConnectionCommands.h"
#include "commands/HeldWords.h"
#include "commands/Interpreter.h"
#include "commands/UserVariables.h"
#include "irc/XiRC.h"
#include "platform/Dialogs.h"
#include "session/ServerForm.h"
#include "settings/DataFolders.h"
#include "settings/Ini.h"
#include "text/DateTimeFormat.h"
#include "text/TextUtils.h"
#include "windows/ChildForm.h"
#include "windows/NickList.h"
#include "windows/WindowHost.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <span>
#include <utility>

namespace {

constexpr std::array<std::pair<std::string_view, TIdentifier>, 25> kIdentifiers{{
    {"$activewin", TIdentifier::ActiveWin}, {"$apppath", TIdentifier::AppPath},
    {"$audience", TIdentifier::Audience},   {"$date", TIdentifier::Date},
    {"$day", TIdentifier::Day},             {"$getpath", TIdentifier::GetPath},
    {"$host", TIdentifier::Host},           {"$ident", TIdentifier::Ident},
    {"$ip", TIdentifier::IP},               {"$logpath", TIdentifier::LogPath},
    {"$me", TIdentifier::Me},               {"$mediafile", TIdentifier::MediaFile},
    {"$members", TIdentifier::Members},     {"$netid", TIdentifier::NetId},
    {"$nick", TIdentifier::Nick},           {"$progpath", TIdentifier::ProgPath},
    {"$sendpath", TIdentifier::SendPath},   {"$server", TIdentifier::Server},
    {"$snick", TIdentifier::SNick},         {"$soundpath", TIdentifier::SoundPath},
    {"$time", TIdentifier::Time},           {"$title", TIdentifier::Title},
    {"$topic", TIdentifier::Topic},         {"$umode", TIdentifier::UMode},
    {"$version", TIdentifier::Version},
}};
constexpr size_t kLongestIdentifier = 10;

// One line of a file is inserted into a command: longer lines are cut there.
constexpr qint64 kMaxReadLine = 8192;

TChildForm* ChildOf(const TVarInfo& context)
{
    return qobject_cast<TChildForm*>(context.Window);
}

// "$day", "$date" and "$time" of the current second. Formatting the local time asks the
// system for its time zone each time (a file check); within one second the texts are the same.
const std::string& Now(TIdentifier id)
{
    static qint64 second = -1;
    static std::string day, date, time;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (now != second) {
        const QDateTime when = QDateTime::fromSecsSinceEpoch(now);
        day = FormatDateTime("dddd", when);
        date = FormatDateTime("m/dd/yyyy", when);
        time = FormatDateTime("h:nn:ss AM/PM", when);
        second = now;
    }
    return id == TIdentifier::Day ? day : id == TIdentifier::Date ? date : time;
}

bool IsNumber(std::string_view text)
{
    return !text.empty() && text.size() <= 9 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void AppendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// "\002" gives a space and byte 2, "\-002" byte 2 alone. Codes above 255 give the character
// in UTF-8 (typed text is UTF-8). A NUL, CR or LF would end the line on the wire and let the
// rest run as a command of its own, and SUB marks held text, so those are no escapes.
bool Escape(std::string_view word, std::string& value)
{
    if ((word.size() != 4 && word.size() != 5) || word[0] != '\\')
        return false;
    std::string_view rest = word.substr(1);
    const bool alone = rest[0] == '-';
    if (alone)
        rest.remove_prefix(1);
    if (!IsNumber(rest))
        return false;
    const uint32_t code = uint32_t(std::stoul(std::string(rest)));
    if (code == 0 || code == '\r' || code == '\n' || code == 0x1A || code > 0x10FFFF)
        return false;
    value.clear();
    if (!alone)
        value += ' ';
    if (code < 256)
        value += char(code);
    else
        AppendUtf8(value, code);
    return true;
}

// Whether the line's own words call for a later pass: without "$+", "$#", "$file", "$-file",
// "$read" or "$?=" written in it they have nothing to do, and inserted values go in as they are.
bool WantsLaterPasses(std::string_view line)
{
    for (size_t pos = line.find('$'); pos != std::string_view::npos; pos = line.find('$', pos + 1)) {
        const std::string_view rest = line.substr(pos + 1);
        if (rest.starts_with('+') || rest.starts_with('#') || rest.starts_with("?=") || rest.starts_with("file") ||
            rest.starts_with("-file") || rest.starts_with("read"))
            return true;
    }
    return false;
}

// Identifiers whose values other people choose: a topic, a nick, a channel or server name, a
// file name in the media player.
bool FromOutside(TIdentifier id)
{
    switch (id) {
    case TIdentifier::Topic:
    case TIdentifier::Nick:
    case TIdentifier::SNick:
    case TIdentifier::Audience:
    case TIdentifier::ActiveWin:
    case TIdentifier::MediaFile:
    case TIdentifier::Server: return true;
    default: return false;
    }
}

bool KeptForLaterPasses(std::string_view word)
{
    return word == "$+" || word == "$#" || word == "$file" || word == "$-file" || word == "$read" || word == "$readini" ||
           word.find("$?=") != std::string_view::npos;
}

// Whether a "$" stands right before position pos (a "$$" form of the word there).
bool DollarBefore(const std::string& text, size_t pos)
{
    return pos > 0 && text[pos - 1] == '$';
}

// The word starting at pos (up to the next space), and where the next one starts.
std::string_view WordAt(const std::string& text, size_t pos, size_t& next)
{
    if (pos >= text.size()) {
        next = text.size();
        return {};
    }
    size_t end = text.find(' ', pos);
    if (end == std::string::npos)
        end = text.size();
    next = end < text.size() ? end + 1 : end;
    return std::string_view(text).substr(pos, end - pos);
}

// A quoted text starting at pos ('"' there): its inside, and the position after its closing
// quote (the end of the line when the quote is never closed).
std::string QuotedAt(const std::string& text, size_t pos, size_t& after)
{
    const size_t close = text.find('"', pos + 1);
    if (close == std::string::npos) {
        after = text.size();
        return text.substr(pos + 1);
    }
    after = close + 1;
    return text.substr(pos + 1, close - pos - 1);
}

// Line n (from 1) of a file, or a random line when n is outside the file. Lines are read one
// at a time, so a file of any size is never held whole; an empty file gives nothing.
std::string ReadLineOfFile(const std::string& path, long long n)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw ECommandError{"Cannot open file \"" + path + "\""};
    auto eachLine = [&file](auto&& take) {
        file.seek(0);
        long long index = 0;
        while (!file.atEnd()) {
            QByteArray line = file.readLine(kMaxReadLine);
            const bool complete = line.endsWith('\n');
            // The rest of an over-long line is skipped, not taken for a line of its own.
            while (!complete && !file.atEnd()) {
                const QByteArray more = file.readLine(kMaxReadLine);
                if (more.endsWith('\n'))
                    break;
            }
            ++index;
            if (take(index, line))
                return index;
        }
        return index;
    };
    const long long count = eachLine([](long long, const QByteArray&) { return false; });
    if (count == 0)
        return {};
    if (n < 1 || n > count)
        n = 1 + (long long)QRandomGenerator::global()->bounded(quint64(count));
    std::string result;
    eachLine([&](long long index, const QByteArray& line) {
        if (index != n)
            return false;
        result.assign(line.constData(), size_t(line.size()));
        return true;
    });
    std::erase_if(result, [](char c) { return c == '\n' || c == '\r' || c == '\0'; });
    return result;
}

// The file-open dialog of "$file": its filter is built from the mask's extension.
std::optional<std::string> ChooseFile(const std::string& mask, const std::string& title)
{
    TFileQuery query;
    query.Title = title;
    const size_t slash = mask.find_last_of("/\\");
    query.Folder = slash == std::string::npos ? std::string() : mask.substr(0, slash + 1);
    query.FileName = mask;
    const std::string name = slash == std::string::npos ? mask : mask.substr(slash + 1);
    const size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    query.Filter = "*" + ext + " files (*" + ext + ")";
    return Dialogs().OpenFileName(query);
}

class TLaterPasses
{
public:
    TLaterPasses(std::string& text, bool& required, bool& halted, THeldWords& held)
        : FText(text), FRequired(required), FHalted(halted), FHeld(held)
    {
    }

    void Join()
    {
        size_t pos = 0;
        while ((pos = FText.find("$+", pos)) != std::string::npos) {
            const size_t from = pos > 0 ? pos - 1 : 0;
            const size_t to = std::min(FText.size(), pos + 3);
            FText.erase(from, to - from);
            pos = from;
        }
    }

    void ChannelPrefix()
    {
        size_t pos = 0;
        while ((pos = FText.find("$#", pos)) != std::string::npos) {
            if (pos + 2 < FText.size())
                FText.erase(pos + 2, 1);
            FText.erase(pos, 1);
            pos += 1;
        }
    }

    void FileChoice()
    {
        const size_t plain = FText.find("$file");
        const size_t bare = FText.find("$-file");
        const size_t pos = std::min(plain, bare);
        if (pos == std::string::npos)
            return;
        const bool nameOnly = pos == bare;
        const size_t start = Required(pos);
        size_t end = pos + (nameOnly ? 6 : 5);
        std::string mask = "*.*";
        std::string title = "Select a file...";
        if (end + 1 < FText.size() && FText[end] == ' ' && FText[end + 1] == '"') {
            size_t after;
            mask = FHeld.Fill(QuotedAt(FText, end + 1, after));
            end = after;
            if (end + 1 < FText.size() && FText[end] == ',' && FText[end + 1] == '"') {
                title = FHeld.Fill(QuotedAt(FText, end + 1, after));
                end = after;
            }
        }
        const std::optional<std::string> chosen = ChooseFile(mask, title);
        if (!chosen) {
            FHalted = true;
            return;
        }
        std::string value = *chosen;
        if (nameOnly) {
            const size_t slash = value.find_last_of("/\\");
            if (slash != std::string::npos)
                value.erase(0, slash + 1);
        }
        Insert(start, end, std::move(value));
        FRequired = false;
    }

    void ReadIni()
    {
        const size_t pos = FText.find("$readini");
        if (pos == std::string::npos)
            return;
        const size_t start = Required(pos);
        // Missing words are empty: a missing file or key gives the (empty) default.
        size_t end = pos + 8;
        std::string words[4];
        words[0] = FileWord(end);
        for (std::string& w : std::span(words).subspan(1))
            w = NextWord(end);
        std::string value = words[0].empty() ? words[3] : IniRead(CommandFilePath(words[0]), words[1], words[2], words[3]);
        Insert(start, end, std::move(value));
    }

    void ReadFileLine()
    {
        size_t pos = 0;
        while ((pos = FText.find("$read", pos)) != std::string::npos && FText.compare(pos, 8, "$readini") == 0)
            pos += 8;
        if (pos == std::string::npos)
            return;
        const size_t start = Required(pos);
        size_t end = pos + 5;
        size_t afterFirst = end;
        std::string word = NextWord(afterFirst);
        long long n = 0;
        if (word.size() >= 2 && word[0] == '-' && (word[1] == 'l' || word[1] == 'L')) {
            const std::string_view digits = std::string_view(word).substr(2);
            n = IsNumber(digits) ? std::stoll(std::string(digits)) : 0;
            end = afterFirst;
        }
        word = FileWord(end);
        Insert(start, end, ReadLineOfFile(CommandFilePath(word), n));
    }

    void Prompts()
    {
        std::string answer;
        size_t pos = 0;
        while (!FHalted && (pos = FText.find("$?=", pos)) != std::string::npos) {
            const size_t start = Required(pos);
            const bool required = FRequired;
            size_t end = pos + 3;
            std::string prompt;
            if (end < FText.size() && FText[end] == '"')
                prompt = FHeld.Fill(QuotedAt(FText, end, end));
            if (!Dialogs().InputQuery("Input", prompt, answer) || (answer.empty() && required)) {
                FHalted = true;
                return;
            }
            FRequired = false;
            pos = start + Insert(start, end, answer);
        }
    }

private:
    // A "$" right before the word at pos makes the answer required; it goes with the word.
    size_t Required(size_t pos)
    {
        if (!DollarBefore(FText, pos))
            return pos;
        FRequired = true;
        return pos - 1;
    }

    // The word after the one ending at end (across one space); end moves to its end. Held text
    // in it counts by its content.
    std::string NextWord(size_t& end)
    {
        if (end + 1 >= FText.size() || FText[end] != ' ')
            return {};
        size_t next;
        const std::string_view word = WordAt(FText, end + 1, next);
        end = end + 1 + word.size();
        return FHeld.Fill(word);
    }

    // A file name as NextWord reads it. A name made of another user's words (or a topic, a
    // channel name ...) names a file of the program folder only: it may not lead elsewhere.
    std::string FileWord(size_t& end)
    {
        const size_t from = end;
        std::string name = NextWord(end);
        if (end > from && FHeld.ForeignIn(std::string_view(FText).substr(from, end - from)) &&
            (name.find_first_of("/\\") != std::string::npos || name == "." || name == ".."))
            throw ECommandError{"Not read: the file name \"" + name +
                                "\" came from another user and may only name a file of the program folder"};
        return name;
    }

    // Puts a value in place of the text from start to end, held so that no later pass reads it;
    // returns the length it takes in the line. What evaluation itself puts in (a chosen file, a
    // line or value read, an answer) is not foreign.
    size_t Insert(size_t start, size_t end, std::string value)
    {
        const std::string placeholder = FHeld.Hold(value, false);
        FText.replace(start, end - start, placeholder);
        return placeholder.size();
    }

    std::string& FText;
    bool& FRequired;
    bool& FHalted;
    THeldWords& FHeld;
};

// Where one evaluation holds the values it puts in when its caller gave it no place: a spare
// store and text kept between lines, so a line allocates nothing for them once they have grown.
// Evaluations nest only through a nested event loop (a prompt, an address lookup); a nested one
// gets a store of its own.
class TLocalHeld
{
public:
    ~TLocalHeld()
    {
        if (!FSpare)
            return;
        // Room for ordinary lines is kept; what an unusually long one took is let go.
        constexpr size_t kKeep = 64 * 1024;
        if (Spare().Buffer.capacity() > kKeep) {
            Spare().Buffer = std::string();
            Spare().Store = THeldWords();
        }
        Spare().Store.Clear();
        Spare().InUse = false;
    }

    THeldWords& Store()
    {
        if (FSpare)
            return Spare().Store;
        if (FOwn)
            return *FOwn;
        if (!Spare().InUse) {
            Spare().InUse = FSpare = true;
            return Spare().Store;
        }
        return FOwn.emplace();
    }
    bool Used() const { return FSpare || FOwn; }

    // The line with this evaluation's values in place of their placeholders.
    void FillIn(std::string& line)
    {
        std::string& buffer = FSpare ? Spare().Buffer : FOwnBuffer;
        Store().Fill(line, buffer);
        line.swap(buffer);
    }

private:
    struct TSpare
    {
        THeldWords Store;
        std::string Buffer;
        bool InUse = false;
    };
    static TSpare& Spare()
    {
        static TSpare spare;
        return spare;
    }

    bool FSpare = false;
    std::optional<THeldWords> FOwn;
    std::string FOwnBuffer;
};

} // namespace

std::optional<TIdentifier> FindIdentifier(std::string_view word)
{
    if (word.size() < 3 || word.size() > kLongestIdentifier || word[0] != '$')
        return std::nullopt;
    char lower[kLongestIdentifier];
    for (size_t i = 0; i < word.size(); ++i)
        lower[i] = char(LowerByte(static_cast<unsigned char>(word[i])));
    const std::string_view key(lower, word.size());
    auto it = std::lower_bound(kIdentifiers.begin(), kIdentifiers.end(), key,
                               [](const auto& entry, std::string_view k) { return entry.first < k; });
    if (it == kIdentifiers.end() || it->first != key)
        return std::nullopt;
    return it->second;
}

std::string ActiveWindowName(const TWindowHost* main)
{
    TNimbalForm* active = main ? main->ActiveWindow() : nullptr;
    if (!active)
        return {};
    return active->TabKind() == TNimbalForm::tkServer ? static_cast<TServerForm*>(active)->NetworkName
                                                       : active->WindowName;
}

std::string IdentifierValue(TIdentifier id, const TVarInfo& context)
{
    TServerForm* server = context.ServerWindow;
    TWindowHost* main = server ? server->MainForm() : TWindowHost::Instance();
    switch (id) {
    case TIdentifier::Audience: return context.Audience;
    case TIdentifier::Me: return context.Me;
    case TIdentifier::Nick:
    case TIdentifier::SNick: return context.Nick;
    case TIdentifier::Server: return context.Server;
    case TIdentifier::AppPath:
    case TIdentifier::ProgPath: return AppPath();
    case TIdentifier::GetPath: return GetPath();
    case TIdentifier::LogPath: return LogPath();
    case TIdentifier::SendPath: return SendPath();
    case TIdentifier::SoundPath: return SoundPath();
    case TIdentifier::Day:
    case TIdentifier::Date:
    case TIdentifier::Time: return Now(id);
    case TIdentifier::Version: return NIMBAL_VERSION;
    case TIdentifier::ActiveWin: return ActiveWindowName(main);
    case TIdentifier::Title: return main && !main->Title.empty() ? main->Title : std::string(NIMBAL_PRODUCT);
    case TIdentifier::MediaFile: return CommandSeams().SelectedMediaFile ? CommandSeams().SelectedMediaFile() : std::string();
    case TIdentifier::Members: {
        TChildForm* child = ChildOf(context);
        return std::to_string(child && child->NickList ? child->NickList->Count() : 0);
    }
    case TIdentifier::Topic: {
        TChildForm* child = ChildOf(context);
        return child ? child->Topic : std::string();
    }
    case TIdentifier::Host:
        return server ? server->FSock->LocalHostName().substr(0, 64) : std::string();
    case TIdentifier::IP: return server ? server->LocalIP : std::string();
    case TIdentifier::NetId: return server ? server->NetworkName : std::string();
    case TIdentifier::UMode: return server ? server->UserModes : std::string();
    case TIdentifier::Ident: {
        if (!server)
            return {};
        const std::string address = CommandAddress(context, context.Me);
        return address.substr(0, address.find('@'));
    }
    }
    return {};
}

std::string CommandFilePath(std::string_view name)
{
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos)
        return std::string(name);
    return AppPath() + std::string(name);
}

std::string EvaluateIdentifiers(std::string_view line, const TVarInfo& context, bool& halted, TEvaluation* how)
{
    halted = false;
    bool required = false;
    // Values go in as they are unless a later pass will read the line, the caller hands it on,
    // or the value could be taken for a placeholder: then they are held until the end.
    const bool later = WantsLaterPasses(line);
    const bool holdAll = later || (how && how->HoldAll);
    THeldWords* held = how ? how->Held : nullptr;
    TLocalHeld own;
    auto store = [&]() -> THeldWords& {
        if (!held)
            held = &own.Store();
        return *held;
    };
    bool valueFirst = false;
    std::string result;
    result.reserve(line.size() + 32);
    std::string value;
    size_t pos = 0;
    while (pos < line.size()) {
        size_t space = line.find(' ', pos);
        if (space == std::string_view::npos)
            space = line.size();
        std::string_view word = line.substr(pos, space - pos);
        pos = space + 1;
        if (word.empty())
            continue;
        if (Escape(word, value)) {
            result += value;
            result += ' ';
            continue;
        }
        if (word.size() > 2 && word[0] == '$' && word[1] == '$') {
            required = true;
            word.remove_prefix(1);
        }
        const std::string* inserted = nullptr;
        bool foreign = false;
        if (word[0] == '$' && !KeptForLaterPasses(word)) {
            if (std::optional<TIdentifier> id = FindIdentifier(word)) {
                value = IdentifierValue(*id, context);
                foreign = FromOutside(*id);
            } else if (!TUserVariables::Instance().Lookup(word.substr(1), value)) {
                value.clear();
            }
            inserted = &value;
        } else if (word == "#") {
            inserted = &context.Audience;
            foreign = true;
        }
        if (!inserted) {
            result += word;
            result += ' ';
            continue;
        }
        if (inserted->empty())
            continue;
        if (holdAll || THeldWords::MayHold(*inserted)) {
            store().Hold(*inserted, result, foreign);
        } else {
            valueFirst = valueFirst || result.empty();
            result += *inserted;
        }
        result += ' ';
    }

    if (later) {
        TLaterPasses passes(result, required, halted, store());
        passes.Join();
        if (!result.empty() && result.back() == ' ')
            result.pop_back();
        passes.ChannelPrefix();
        passes.FileChoice();
        if (!halted) {
            passes.ReadIni();
            passes.ReadFileLine();
            passes.Prompts();
        }
    } else if (!result.empty() && result.back() == ' ') {
        result.pop_back();
    }
    if (halted)
        return std::string(line);
    if (required) {
        halted = true;
        return std::string(line);
    }
    if (result.empty())
        return std::string(line);
    if (how)
        how->InsertedFirst = valueFirst || (held && held->InFirstWord(result));
    // Values held for this evaluation alone come back as text now; the caller's stay held.
    if (own.Used())
        own.FillIn(result);
    return result;
}
