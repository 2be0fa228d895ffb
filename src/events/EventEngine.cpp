#include "events/EventEngine.h"

#include "commands/HeldWords.h"
#include "commands/Identifiers.h"
#include "commands/Interpreter.h"
#include "events/EventMask.h"
#include "events/EventsFile.h"
#include "session/ServerForm.h"
#include "session/SessionHooks.h"
#include "settings/Ini.h"
#include "text/Masks.h"
#include "text/TextUtils.h"
#include "windows/ChildForm.h"
#include "windows/NickList.h"
#include "windows/WindowHost.h"

#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

namespace {

// What follows the event name in a line: T a text mask, C channel masks, X a field that is read
// but not examined, F file masks, N numeric texts.
enum TFieldKind : uint8_t {
    fkNone,    // the rest is the command
    fkT,       // T
    fkTC,      // T : C
    fkText,    // T : C, the channel masks adjusted by the window (query rule)
    fkInput,   // T : one channel mask
    fkXC,      // X : C
    fkC,       // C
    fkF,       // F, against the file name of a DCC report
    fkFC,      // F : C, against the sound file
    fkN,       // N
    fkClones,  // T : C, T against the clone count
    fkNothing, // never runs
};
enum TRunKind : uint8_t { rkTarget, rkActive, rkNone };

struct TEventInfo
{
    const char* Name;
    TFieldKind Fields;
    bool Evaluate;     // identifier evaluation after the pre-substitution
    TRunKind Run;
    bool UseText;      // the text gives $1 ... and *1
    bool UseTarget;    // "#" becomes the target
};

constexpr std::array<TEventInfo, 50> kEvents{{
    {"ON ACTION", fkTC, true, rkTarget, true, true},
    {"ON ANY", fkNone, false, rkActive, true, true},
    {"ON BAN", fkXC, true, rkTarget, true, true},
    {"ON CHAT", fkT, false, rkActive, true, true},
    {"ON CHATCLOSE", fkNone, false, rkActive, true, true},
    {"ON CHATOPEN", fkNone, false, rkActive, true, true},
    {"ON CLONES", fkClones, true, rkTarget, true, true},
    {"ON DCCDONE", fkF, true, rkNone, false, false},
    {"ON DCCFAIL", fkF, true, rkNone, false, false},
    {"ON DCCSENDFAIL", fkF, true, rkNone, false, false},
    {"ON DCCSENT", fkF, true, rkNone, false, false},
    {"ON DEOP", fkXC, true, rkTarget, true, true},
    {"ON DEOPED", fkC, true, rkTarget, true, true},
    {"ON DNS", fkNone, true, rkActive, false, true},
    {"ON IGNORE", fkNone, true, rkActive, true, true},
    {"ON INCOMING", fkNone, true, rkActive, true, true},
    {"ON INPUT", fkInput, true, rkTarget, true, true},
    {"ON INVITE", fkC, true, rkActive, true, true},
    {"ON JOIN", fkC, true, rkTarget, true, true},
    {"ON KICK", fkXC, true, rkTarget, true, true},
    {"ON KICKED", fkTC, true, rkActive, true, true},
    {"ON MODE", fkNothing, false, rkNone, false, false},
    {"ON NICK", fkC, true, rkTarget, true, true},
    {"ON NOSOUND", fkFC, true, rkTarget, true, true},
    {"ON NOTICE", fkTC, true, rkTarget, true, true},
    {"ON NOTIFY", fkNone, true, rkActive, true, true},
    {"ON OP", fkXC, true, rkTarget, true, true},
    {"ON OPED", fkC, true, rkTarget, true, true},
    {"ON PART", fkC, true, rkTarget, true, true},
    {"ON QUIT", fkNone, true, rkActive, true, true},
    {"ON SERVERDEOP", fkNothing, false, rkNone, false, false},
    {"ON SERVERDEOPED", fkC, true, rkTarget, true, true},
    {"ON SERVERMODE", fkNothing, false, rkNone, false, false},
    {"ON SERVEROP", fkNothing, false, rkNone, false, false},
    {"ON SERVEROPED", fkC, true, rkTarget, true, true},
    {"ON SNOTICE", fkT, true, rkActive, true, true},
    {"ON SOUND", fkFC, true, rkTarget, true, true},
    {"ON TEXT", fkText, true, rkTarget, true, true},
    {"ON TOPIC", fkC, true, rkTarget, true, true},
    {"ON WALLOPS", fkT, true, rkActive, true, true},
    {"ON CONNECT", fkNone, true, rkActive, true, true},
    {"ON DISCONNECT", fkNone, true, rkActive, true, true},
    {"ON PRECONNECTION", fkNone, true, rkActive, true, true},
    {"ON CTCPREQUEST", fkTC, true, rkTarget, true, true},
    {"ON CTCPREPLY", fkTC, true, rkTarget, true, true},
    {"ON ERROR", fkT, true, rkActive, true, true},
    {"ON NUMERIC", fkN, true, rkActive, true, true},
    {"ON JOINED", fkC, true, rkTarget, true, true},
    {"ON NOTIFYOFF", fkNone, true, rkActive, true, true},
    {"ON CTCPFLOOD", fkNone, true, rkTarget, true, true},
}};

// Events that fire events (an action whose command makes the same event again) end here.
constexpr int kMaxNesting = 16;
int gNesting = 0;

// --- the parsed file, kept until the file changes ------------------------------------------

// One event line, taken apart once for the event its head names.
struct TParsedLine
{
    std::string Head;      // before the first ":"
    std::string Body;      // after it, without the suffix
    bool Suppress = false; // the suffix was ":-"
    // For the event the head ends with (without regard to case):
    bool Operator = false;  // "@": only where we hold operator status
    bool Exclusive = false; // "=": records the level's masks as excluded
    bool Runnable = false;  // the head is the event's name exactly, with its fields and a command
    TEventMask TextMask;
    std::vector<TEventMask> Channels; // "#" already "#*", except for ON TEXT's query rule
    std::vector<TEventMask> Files;
    std::vector<std::string> Numerics; // ON NUMERIC: texts to find
    std::string Command;
};

// A line in the list of its event, with what the walk over the lines needs first.
struct TLineRef
{
    uint32_t Index;
    bool Operator;
    bool Exclusive;
    bool Runnable;
    bool HasText;        // a text mask that must match before anything else is looked at
    TEventMask TextMask;
};

struct TParsedLevel
{
    std::string Name;
    bool Enabled = false;
    std::vector<TEventMask> Users;
    std::vector<TParsedLine> Lines; // without empty and ";" lines
    // Per event: the lines whose head ends with the event's name (without regard to case), the
    // only ones that can fire for it.
    std::array<std::vector<TLineRef>, kEvents.size()> ByEvent;
};

// A set of levels by number: a word of bits, and more for files of more than 64 levels.
struct TLevelSet
{
    uint64_t Bits = 0;
    std::vector<bool> More;

    void Set(size_t n, bool on)
    {
        if (n < 64) {
            Bits = on ? Bits | (uint64_t(1) << n) : Bits & ~(uint64_t(1) << n);
            return;
        }
        More.resize(std::max(More.size(), n - 63));
        More[n - 64] = on;
    }
    bool Has(size_t n) const { return n < 64 ? (Bits >> n) & 1 : n - 64 < More.size() && More[n - 64]; }
};

// Which levels apply to a person: the same people speak again and again.
struct TPersonSlot
{
    bool Used = false;
    std::string Nick;
    std::string Address;
    TLevelSet Applies;
};

struct TParsedEvents
{
    bool Enabled = false;
    std::vector<TParsedLevel> Levels;
    // Events some enabled level has lines for: the others (ON ANY, mostly) end at once.
    std::array<bool, kEvents.size()> Used{};
    // Events some enabled level has a line ending in ":-" for.
    std::array<bool, kEvents.size()> Suppressing{};
    std::array<TPersonSlot, 64> People;
};

// The event whose name the head ends with, without regard to case; -1 for none.
int EventOfHead(std::string_view head)
{
    for (size_t i = 0; i < kEvents.size(); ++i) {
        const std::string_view name = kEvents[i].Name;
        if (head.size() >= name.size() && SameTextAscii(head.substr(head.size() - name.size()), name))
            return int(i);
    }
    return -1;
}

std::vector<std::string> SplitList(std::string_view text, char separator)
{
    std::vector<std::string> items;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(separator, start);
        items.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            break;
        start = at + 1;
    }
    return items;
}

TEventMask ChannelMask(const std::string& mask)
{
    return TEventMask(mask == "#" ? std::string("#*") : mask);
}

// A ";"-list of masks; channel masks take "#" for every channel.
std::vector<TEventMask> Masks(std::string_view list, bool channels)
{
    std::vector<TEventMask> masks;
    for (std::string& m : SplitList(list, ';'))
        masks.push_back(channels ? ChannelMask(m) : TEventMask(std::move(m)));
    return masks;
}

// The marks and fields of a line for the event its head ends with.
void TakeApart(TParsedLine& l, const TEventInfo& info)
{
    std::string_view head = l.Head;
    if (!head.empty() && head[0] == '@') {
        l.Operator = true;
        head.remove_prefix(1);
    }
    if (!head.empty() && head[0] == '=') {
        l.Exclusive = true;
        head.remove_prefix(1);
    }
    if (head != info.Name || info.Fields == fkNothing)
        return;
    const int wanted = info.Fields == fkNone                                                                  ? 0
                       : (info.Fields == fkT || info.Fields == fkC || info.Fields == fkF || info.Fields == fkN) ? 1
                                                                                                                : 2;
    std::string rest = l.Body;
    std::string fields[2];
    for (int i = 0; i < wanted; ++i) {
        const size_t colon = rest.find(':');
        if (colon == std::string::npos)
            return;
        fields[i] = rest.substr(0, colon);
        rest.erase(0, colon + 1);
    }
    if (rest.empty())
        return;
    l.Command = std::move(rest);
    switch (info.Fields) {
    case fkT:
        l.TextMask = TEventMask(fields[0]);
        break;
    case fkTC:
    case fkClones:
        l.TextMask = TEventMask(fields[0]);
        l.Channels = Masks(fields[1], true);
        break;
    case fkText:
        l.TextMask = TEventMask(fields[0]);
        l.Channels = Masks(fields[1], false);
        break;
    case fkInput:
        l.TextMask = TEventMask(fields[0]);
        l.Channels = {ChannelMask(fields[1])};
        break;
    case fkXC:
        l.Channels = Masks(fields[1], true);
        break;
    case fkC:
        l.Channels = Masks(fields[0], true);
        break;
    case fkF:
        l.Files = Masks(fields[0], false);
        break;
    case fkN:
        l.Numerics = SplitList(fields[0], ';');
        break;
    case fkFC:
        l.Files = Masks(fields[0], false);
        l.Channels = Masks(fields[1], true);
        break;
    case fkNone:
    case fkNothing:
        break;
    }
    l.Runnable = true;
}

std::shared_ptr<TParsedEvents> Parse(const TIniFile& ini)
{
    TEventsModel model = ReadEventsModel(ini);
    auto parsed = std::make_shared<TParsedEvents>();
    parsed->Enabled = model.Enabled;
    for (TEventLevel& level : model.Levels) {
        TParsedLevel p;
        p.Name = std::move(level.Name);
        p.Enabled = level.Enabled;
        for (std::string& user : level.Data.Users)
            p.Users.emplace_back(std::move(user));
        for (const std::string& line : level.Data.Events) {
            if (line.empty() || line[0] == ';')
                continue;
            const size_t colon = line.find(':');
            TParsedLine l;
            l.Head = line.substr(0, colon);
            if (colon != std::string::npos)
                l.Body = line.substr(colon + 1);
            // ":-" at the end suppresses the default handling, then ":+" at the end does not.
            if (l.Body.size() >= 2 && l.Body.compare(l.Body.size() - 2, 2, ":-") == 0) {
                l.Suppress = true;
                l.Body.resize(l.Body.size() - 2);
            }
            if (l.Body.size() >= 2 && l.Body.compare(l.Body.size() - 2, 2, ":+") == 0) {
                l.Suppress = false;
                l.Body.resize(l.Body.size() - 2);
            }
            if (const int e = EventOfHead(l.Head); e >= 0) {
                TakeApart(l, kEvents[size_t(e)]);
                const TFieldKind fields = kEvents[size_t(e)].Fields;
                const bool hasText = l.Runnable && (fields == fkT || fields == fkTC || fields == fkText ||
                                                    fields == fkInput || fields == fkClones);
                p.ByEvent[size_t(e)].push_back(
                    {uint32_t(p.Lines.size()), l.Operator, l.Exclusive, l.Runnable, hasText, l.TextMask});
            }
            p.Lines.push_back(std::move(l));
        }
        for (size_t e = 0; e < kEvents.size(); ++e) {
            parsed->Used[e] = parsed->Used[e] || (p.Enabled && !p.ByEvent[e].empty());
            for (const TLineRef& ref : p.ByEvent[e])
                if (p.Enabled && ref.Runnable && p.Lines[ref.Index].Suppress)
                    parsed->Suppressing[e] = true;
        }
        parsed->Levels.push_back(std::move(p));
    }
    return parsed;
}

// The parsed events file of a profile. Every event looks here, so the disk is asked whether the
// file changed at most every kDiskCheck (a timer marks the answer stale, so a firing reads no
// clock); a file the program wrote is read again at once.
constexpr auto kDiskCheck = std::chrono::milliseconds(100);
bool gDiskStale = true;

// Parses replaced while events run stay until the outermost firing ends.
std::vector<std::shared_ptr<TParsedEvents>>& Retired()
{
    static std::vector<std::shared_ptr<TParsedEvents>> retired;
    return retired;
}

TParsedEvents* ParsedEventsFile(TServerForm& server)
{
    const std::string& profile = server.Profile;
    struct TEntry
    {
        std::shared_ptr<const TIniFile> Source;
        std::shared_ptr<TParsedEvents> Parsed;
        uint64_t Writes = 0;
    };
    static std::map<std::string, TEntry> cache;
    // Most events come from the same profile as the one before.
    static std::pair<std::string, TEntry*> last;
    if (!last.second || last.first != profile)
        last = {profile, &cache[profile]};
    TEntry& e = *last.second;
    if (e.Parsed && e.Writes == IniCommitCount() && !gDiskStale)
        return e.Parsed.get();
    e.Writes = IniCommitCount();
    if (gDiskStale) {
        gDiskStale = false;
        QTimer::singleShot(kDiskCheck, [] { gDiskStale = true; });
    }
    std::shared_ptr<const TIniFile> ini = IniCached(TSettings::EventsFilePath(profile));
    if (e.Source != ini || !e.Parsed) {
        if (e.Parsed && gNesting > 0)
            Retired().push_back(std::move(e.Parsed));
        e.Parsed = Parse(*ini);
        e.Source = std::move(ini);
        // A changed file gets its lines that cannot run named once.
        ReportEventsProblems(server);
    }
    return e.Parsed.get();
}

// --- one line's command --------------------------------------------------------------------

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Every occurrence of word (without regard to case, not followed by more of a name, so "$send"
// leaves "$sendpath" alone) becomes the held value.
void ReplaceSpecial(std::string& command, std::string_view word, const std::string& value, THeldWords& held)
{
    size_t from = 1;
    std::string token;
    while (size_t at = FastPosNoCase(command, word, from)) {
        const size_t pos = at - 1, end = pos + word.size();
        if (end < command.size() && IsWordChar(command[end])) {
            from = at + 1;
            continue;
        }
        token = value.empty() ? std::string() : held.Hold(value);
        command.replace(pos, word.size(), token);
        from = pos + token.size() + 1;
    }
}

std::string FirstWord(std::string_view text, std::string_view* rest = nullptr)
{
    const size_t space = text.find(' ');
    if (rest)
        *rest = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    return std::string(text.substr(0, space));
}

std::string FileNamePart(std::string_view path)
{
    const size_t slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The special words of an event, held in the command; returns the text left for $1 and *1.
std::string ApplySpecialWords(std::string_view name, const std::string& text, const std::string& address,
                              std::string& command, THeldWords& held)
{
    std::string_view rest = text;
    if (name == "ON BAN") {
        ReplaceSpecial(command, "$banmask", text, held);
    } else if (name == "ON CLONES") {
        const size_t at = address.find('@');
        ReplaceSpecial(command, "$clonemask", "*!*@" + (at == std::string::npos ? address : address.substr(at + 1)),
                       held);
        const size_t colon = text.find(':');
        rest = colon == std::string::npos ? std::string_view() : rest.substr(colon + 1);
    } else if (name == "ON DCCDONE" || name == "ON DCCSENT" || name == "ON DCCFAIL" || name == "ON DCCSENDFAIL") {
        std::vector<std::string> parts = SplitList(text, ';');
        parts.resize(std::max<size_t>(parts.size(), 7));
        ReplaceSpecial(command, "$fullfilename", parts[0], held);
        ReplaceSpecial(command, "$filename", parts[1], held);
        ReplaceSpecial(command, "$filesize", parts[2], held);
        ReplaceSpecial(command, "$rate", parts[3], held);
        if (name == "ON DCCFAIL") {
            ReplaceSpecial(command, "$received", parts[4], held);
            ReplaceSpecial(command, "$percent", parts[5], held);
        } else if (name == "ON DCCSENDFAIL") {
            // A report of six parts carries no separate acknowledged count: the position is
            // what the peer had acknowledged.
            const bool six = parts[6].empty();
            ReplaceSpecial(command, "$send", parts[4], held);
            ReplaceSpecial(command, "$ack", six ? parts[4] : parts[5], held);
            ReplaceSpecial(command, "$percent", six ? parts[5] : parts[6], held);
        }
    } else if (name == "ON DEOP") {
        ReplaceSpecial(command, "$victim", text, held);
    } else if (name == "ON DNS") {
        std::string_view second;
        const std::string first = FirstWord(text, &second);
        ReplaceSpecial(command, "$ipname", first, held);
        ReplaceSpecial(command, "$ipaddress", FirstWord(second), held);
    } else if (name == "ON KICK") {
        ReplaceSpecial(command, "$victim", FirstWord(text, &rest), held);
    } else if (name == "ON NICK") {
        const std::string oldNick = FirstWord(text, &rest);
        ReplaceSpecial(command, "$oldnick", oldNick, held);
        ReplaceSpecial(command, "$newnick", FirstWord(rest, &rest), held);
    } else if (name == "ON SOUND" || name == "ON NOSOUND") {
        ReplaceSpecial(command, "$filename", FirstWord(text, &rest), held);
    } else if (name == "ON OP") {
        ReplaceSpecial(command, "$opnick", FirstWord(text, &rest), held);
    } else if (name == "ON TOPIC") {
        static constexpr std::string_view kMark = " ENDOFOLDTOPIC ";
        const size_t at = text.find(kMark);
        const std::string last = at == std::string::npos ? text : text.substr(0, at);
        rest = at == std::string::npos ? std::string_view() : rest.substr(at + kMark.size());
        ReplaceSpecial(command, "$lasttopic", last, held);
        ReplaceSpecial(command, "$topic", std::string(rest), held);
    }
    return std::string(rest);
}

// The event pre-substitution with the remote values held: "$nick", "$address" and "#" as whole
// words (exact case), then the parameter words $d, $$d and *d of the text.
std::string PreSubstitute(const std::string& command, const std::string& nick, const std::string& address,
                          const std::string& target, const std::string& arguments, THeldWords& held, bool& halted)
{
    std::string spaced;
    spaced.reserve(command.size());
    size_t pos = 0;
    while (pos <= command.size()) {
        size_t end = command.find(' ', pos);
        if (end == std::string::npos)
            end = command.size();
        const std::string_view word(command.data() + pos, end - pos);
        const std::string* value = word == "$nick" ? &nick : word == "$address" ? &address : word == "#" ? &target : nullptr;
        if (!value)
            spaced += word;
        else if (!value->empty())
            held.Hold(*value, spaced);
        if (end < command.size())
            spaced += ' ';
        pos = end + 1;
    }

    std::string out;
    std::string_view rest = spaced;
    while (!rest.empty()) {
        const std::string_view w = GetToken(rest, " ");
        if (w.empty())
            continue;
        const bool parameter = (w.size() >= 2 && (w[0] == '$' || w[0] == '*') && IsDigit(w[1])) ||
                               (w.size() >= 3 && w[0] == '$' && w[1] == '$' && IsDigit(w[2]));
        std::string value;
        if (parameter) {
            // The word alone through the shared substitution: the same words, tails and
            // required marks as alias parameters.
            value = SubstituteParams(w, arguments, "", halted);
            if (value.empty())
                continue;
            value = held.Hold(std::move(value));
        } else {
            value = std::string(w);
        }
        if (!out.empty())
            out += ' ';
        out += value;
    }
    return out;
}

// One firing: the occurrence's values and the runs of its lines.
class TFiring
{
public:
    TFiring(TServerForm& server, int event, const std::string& text, const std::string& target,
            const std::string& address, const std::string& nick)
        : Server(server), Info(kEvents[size_t(event)]), Text(text), Target(target), Address(address), Nick(nick)
    {
    }

    TServerForm& Server;
    const TEventInfo& Info;
    const std::string& Text;
    const std::string& Target;
    const std::string& Address;
    const std::string& Nick;
    bool Continue = true;
    bool Failed = false; // an error ended the firing

    // Runs one line's command (the fields already matched). The command is changed in place,
    // so a later run of the same line starts from what this one left.
    void Run(std::string& command, THeldWords& held, const std::string& arguments, bool suppress)
    {
        bool halted = false;
        std::string line = PreSubstitute(command, Nick, Address, Info.UseTarget ? Target : std::string(),
                                         Info.UseText ? arguments : std::string(), held, halted);
        if (halted)
            return;
        command = std::move(line);
        if (command.empty())
            return;
        const std::string where = Info.Run == rkTarget   ? Target
                                  : Info.Run == rkActive ? ActiveWindowName(Server.MainForm())
                                                         : std::string();
        // Evaluated once, command by command as the line runs: in the event's context, or for
        // the events without their own evaluation in the window the line runs in.
        bool ran = false;
        if (!Server.Interpreter->ExecuteHolding(where, command, held, true, Info.Evaluate ? &Target : nullptr, &ran))
            Failed = true;
        if (suppress && ran)
            Continue = false;
    }

    // Matches the line's fields against the occurrence and runs its command for each match.
    // Nothing is copied until a field matched.
    void RunLine(const TParsedLine& line)
    {
        std::optional<std::string> command;
        THeldWords held;
        std::string arguments;
        auto once = [&](bool matches) {
            if (!matches || Failed)
                return;
            if (!command) {
                command = line.Command;
                arguments = ApplySpecialWords(Info.Name, Text, Address, *command, held);
            }
            Run(*command, held, arguments, line.Suppress);
        };
        // Once for every item of the list that matches.
        auto each = [&](const auto& list, const auto& matches) {
            for (const auto& item : list)
                once(matches(item));
        };
        auto channel = [this](const TEventMask& m) { return m.Matches(Target); };

        switch (Info.Fields) {
        case fkNone:
            once(true);
            break;
        case fkT:
            once(line.TextMask.Matches(Text));
            break;
        case fkTC:
        case fkClones:
            if (line.TextMask.Matches(Info.Fields == fkClones ? std::string_view(Text).substr(0, Text.find(':')) : Text))
                each(line.Channels, channel);
            break;
        case fkText:
            if (line.TextMask.Matches(Text))
                each(line.Channels, [this](const TEventMask& m) { return QueryRuleMatches(m); });
            break;
        case fkInput:
            once(line.TextMask.Matches(Text) && channel(line.Channels.front()));
            break;
        case fkXC:
        case fkC:
            each(line.Channels, channel);
            break;
        case fkF: {
            const std::string file = FileNamePart(Text.substr(0, Text.find(';')));
            each(line.Files, [&](const TEventMask& m) { return m.Matches(file); });
            break;
        }
        case fkFC: {
            const std::string file = FirstWord(Text);
            for (const TEventMask& fileMask : line.Files)
                if (fileMask.Matches(file))
                    each(line.Channels, channel);
            break;
        }
        case fkN:
            each(line.Numerics,
                 [&](const std::string& item) { return !item.empty() && Text.find(item) != std::string::npos; });
            break;
        case fkNothing:
            break;
        }
    }

    // ON TEXT's channel masks: without a window of the target every one matches; in a query "?"
    // matches, in a channel "#" matches every channel.
    bool QueryRuleMatches(const TEventMask& mask)
    {
        if (!FWindowKind) {
            auto* window = qobject_cast<TChildForm*>(Server.LookupWindow(Target, "", false));
            FWindowKind = window ? int(window->Kind()) : -1;
        }
        if (*FWindowKind < 0 || (*FWindowKind == TChildForm::ckQuery && mask.Pattern() == "?"))
            return true;
        if (*FWindowKind == TChildForm::ckChannel && mask.Pattern() == "#")
            return !Target.empty() && Target[0] == '#';
        return mask.Matches(Target);
    }

    // "@" lines run only where we hold operator, half-operator or owner status, or where the
    // target has no window.
    bool OperatorHere()
    {
        if (!FOperator) {
            TNimbalForm* window = Server.LookupWindow(Target, "", false);
            auto* child = qobject_cast<TChildForm*>(window);
            FOperator = !window || (child && child->NickList && child->NickList->Own.OperatorButtons());
        }
        return *FOperator;
    }

private:
    std::optional<bool> FOperator;
    std::optional<int> FWindowKind;
};

bool MatchesUser(const std::vector<TEventMask>& users, const std::string& p1, const std::string& p2)
{
    return std::any_of(users.begin(), users.end(),
                       [&](const TEventMask& mask) { return mask.Matches(p1) || mask.Matches(p2); });
}

// Per level, whether it is enabled and one of its masks matches nick!address or nick!*@address.
// The answers for the people seen last are kept (for files of up to 64 levels); the set comes
// back in applies, which a nested firing cannot change under the caller.
void AppliesTo(TParsedEvents& file, const std::string& nick, const std::string& address, TLevelSet& applies)
{
    const bool keep = file.Levels.size() <= 64;
    const size_t hash = nick.size() * 131 + uint8_t(nick.front()) * 31 + uint8_t(nick.back()) * 7 + address.size();
    TPersonSlot& slot = file.People[hash % file.People.size()];
    if (keep && slot.Used && slot.Nick == nick && slot.Address == address) {
        applies.Bits = slot.Applies.Bits;
        return;
    }
    const std::string p1 = nick + "!" + address;
    const std::string p2 = nick + "!*@" + address;
    for (size_t n = 0; n < file.Levels.size(); ++n)
        applies.Set(n, file.Levels[n].Enabled && MatchesUser(file.Levels[n].Users, p1, p2));
    if (keep) {
        slot.Used = true;
        slot.Nick = nick;
        slot.Address = address;
        slot.Applies.Bits = applies.Bits;
    }
}

// Insertion into the sorted exclusion list, without regard to case, without duplicates.
void AddExclusion(std::vector<std::string>& list, const std::string& entry)
{
    const std::string key = LowerAscii(entry);
    auto it = std::lower_bound(list.begin(), list.end(), key,
                               [](const std::string& a, const std::string& b) { return LowerAscii(a) < b; });
    if (it == list.end() || LowerAscii(*it) != key)
        list.insert(it, entry);
}

struct TNesting
{
    TNesting() { ++gNesting; }
    ~TNesting()
    {
        if (--gNesting == 0)
            Retired().clear();
    }
};

} // namespace

int EventIndex(std::string_view name)
{
    // Every event passes here: a small open table with a cheap hash of the name's length and
    // its distinguishing letters.
    constexpr size_t kSlots = 256;
    auto hash = [](std::string_view n) {
        return n.size() < 4 ? n.size() : (n.size() * 131 + uint8_t(n[3]) * 31 + uint8_t(n[4 % n.size()]) * 7 +
                                           uint8_t(n[n.size() - 1]) + uint8_t(n[n.size() - 2]) * 3);
    };
    static const std::array<int8_t, kSlots> table = [&] {
        std::array<int8_t, kSlots> t;
        t.fill(-1);
        for (size_t i = 0; i < kEvents.size(); ++i) {
            size_t h = hash(kEvents[i].Name) % kSlots;
            while (t[h] >= 0)
                h = (h + 1) % kSlots;
            t[h] = int8_t(i);
        }
        return t;
    }();
    for (size_t h = hash(name) % kSlots; table[h] >= 0; h = (h + 1) % kSlots)
        if (name == kEvents[size_t(table[h])].Name)
            return table[h];
    return -1;
}

namespace {

// How a line of the event is written, for messages about lines that are not.
std::string FormOf(const TEventInfo& info)
{
    const std::string name = info.Name;
    switch (info.Fields) {
    case fkNone:
        return name + ":command";
    case fkT:
        return name + ":text mask:command";
    case fkTC:
    case fkText:
        return name + ":text mask:channels:command";
    case fkClones:
        return name + ":count mask:channels:command";
    case fkInput:
        return name + ":text mask:channel:command";
    case fkXC:
        return name + ":*:channels:command";
    case fkC:
        return name + ":channels:command";
    case fkF:
        return name + ":file masks:command";
    case fkFC:
        return name + ":file masks:channels:command";
    case fkN:
        return name + ":numerics:command";
    case fkNothing:
        break;
    }
    return name;
}

size_t Distance(std::string_view a, std::string_view b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            const char x = a[i - 1] >= 'a' && a[i - 1] <= 'z' ? char(a[i - 1] - 'a' + 'A') : a[i - 1];
            const bool same = x == b[j - 1];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

std::string EventLineProblem(const std::string& line)
{
    if (line.empty() || line[0] == ';')
        return {};
    const size_t colon = line.find(':');
    std::string_view head = std::string_view(line).substr(0, colon);
    if (head.size() >= 2 && head[0] == '=' && head[1] == '@')
        return "\"=@\" is written \"@=\" (" + std::string(head.substr(2)) + " never runs)";
    if (!head.empty() && head[0] == '@')
        head.remove_prefix(1);
    if (!head.empty() && head[0] == '=')
        head.remove_prefix(1);
    const bool named = head.size() >= 3 && SameTextAscii(head.substr(0, 3), "ON ");
    if (!named) {
        // A line for a CTCP request: its word, ":", the command.
        if (colon == std::string::npos)
            return "no \":\": an event line reads ON EVENT:...:command, a CTCP answer WORD:command";
        if (head.empty() || head.find(' ') != std::string_view::npos)
            return "\"" + std::string(head) + "\" is no event name (event names begin with \"ON \")";
        // "TEXT:..." answers a CTCP request named TEXT, which nobody sends: the "ON " was forgotten.
        for (const TEventInfo& info : kEvents)
            if (const std::string_view name = info.Name; SameTextAscii(head, name.substr(3)) &&
                                                           !SameTextAscii(head, "ACTION") && !SameTextAscii(head, "SOUND"))
                return "\"" + std::string(head) + ":\" answers a CTCP request " + std::string(head) +
                       "; the event is written " + std::string(name);
        return {};
    }
    if (colon == std::string::npos)
        for (const TEventInfo& info : kEvents)
            if (const std::string_view name = info.Name;
                head.size() > name.size() && head.substr(0, name.size()) == name && head[name.size()] == ' ')
                return "no \":\" after " + std::string(name) + " (" + FormOf(info) + ")";
    const int event = EventIndex(head);
    if (event < 0) {
        std::string closest;
        size_t best = std::string::npos;
        for (const TEventInfo& info : kEvents)
            if (const size_t d = Distance(head, info.Name); d < best) {
                best = d;
                closest = info.Name;
            }
        if (best == 0)
            return "\"" + std::string(head) + "\": event names are written in capitals (" + closest + ")";
        std::string reason = "\"" + std::string(head) + "\" is no event name";
        if (best <= 3)
            reason += " (did you mean " + closest + "?)";
        return reason;
    }
    const TEventInfo& info = kEvents[size_t(event)];
    if (info.Fields == fkNothing)
        return std::string(info.Name) + " lines never run a command";
    if (colon == std::string::npos)
        return "no \":\" after " + std::string(info.Name) + " (" + FormOf(info) + ")";
    // The same reading the engine makes: a line it would not run is named here.
    TParsedLine parsed;
    parsed.Head = std::string(head);
    parsed.Body = line.substr(colon + 1);
    if (parsed.Body.size() >= 2 && parsed.Body.compare(parsed.Body.size() - 2, 2, ":-") == 0)
        parsed.Body.resize(parsed.Body.size() - 2);
    if (parsed.Body.size() >= 2 && parsed.Body.compare(parsed.Body.size() - 2, 2, ":+") == 0)
        parsed.Body.resize(parsed.Body.size() - 2);
    TakeApart(parsed, info);
    if (!parsed.Runnable)
        return "fields or command missing: " + std::string(info.Name) + " is written " + FormOf(info);
    return {};
}

bool FireUserEvent(TServerForm& server, const std::string& name, const std::string& text, const std::string& target,
                   const std::string& address, const std::string& nick)
{
    if (!server.Settings.LevelsEnabled || !server.Interpreter)
        return true;
    const int event = EventIndex(name);
    if (event < 0 || kEvents[size_t(event)].Fields == fkNothing)
        return true;
    // Held while the lines run: a command that writes the file gets a new parse, this one stays.
    TParsedEvents* file = ParsedEventsFile(server);
    if (!file->Used[size_t(event)])
        return true;
    if (gNesting >= kMaxNesting) {
        server.ShowError("Events nested too deeply: \"" + name + "\" keeps firing from event commands");
        return true;
    }
    TNesting nesting;

    static const std::string kAnyNick = "*", kAnyAddress = "*@*";
    const std::string& who = nick.empty() ? kAnyNick : nick;
    const std::string& where = address.empty() ? kAnyAddress : address;
    TLevelSet applies;
    AppliesTo(*file, who, where, applies);
    TFiring firing(server, event, text, target, where, who);
    std::vector<std::string> exclusions;
    // What text masks are matched against: the text, or for ON CLONES the count before ":".
    const std::string_view masked =
        kEvents[size_t(event)].Fields == fkClones ? std::string_view(text).substr(0, text.find(':')) : text;

    for (size_t n = file->Levels.size(); n-- > 0;) {
        const TParsedLevel& level = file->Levels[n];
        const std::vector<TLineRef>& lines = level.ByEvent[size_t(event)];
        if (lines.empty() || !applies.Has(n))
            continue;
        for (const TLineRef& line : lines) {
            const bool excluded =
                !exclusions.empty() && std::any_of(level.Users.begin(), level.Users.end(), [&](const TEventMask& mask) {
                    return std::any_of(exclusions.begin(), exclusions.end(),
                                       [&](const std::string& entry) { return mask.Matches(entry); });
                });
            if (excluded)
                break;
            if (line.Operator && !firing.OperatorHere())
                continue;
            if (line.Exclusive)
                for (const TEventMask& mask : level.Users)
                    AddExclusion(exclusions, name + ":" + mask.Pattern());
            if (!line.Runnable || (line.HasText && !line.TextMask.Matches(masked)))
                continue;
            firing.RunLine(level.Lines[line.Index]);
            if (firing.Failed)
                return firing.Continue;
        }
    }
    return firing.Continue;
}

// Whether FireUserEvent would look at any line for this event: false only where it would
// return at once.
bool EventListened(TServerForm& server, std::string_view name)
{
    if (!server.Settings.LevelsEnabled || !server.Interpreter)
        return false;
    const int event = EventIndex(name);
    if (event < 0 || kEvents[size_t(event)].Fields == fkNothing)
        return false;
    return ParsedEventsFile(server)->Used[size_t(event)];
}

bool EventMaySuppress(TServerForm& server, std::initializer_list<std::string_view> events, std::string_view text,
                      std::string_view address, std::string_view nick)
{
    if (!server.Settings.LevelsEnabled || !server.Interpreter)
        return false;
    // Asked for every received message: most files have no line ending in ":-" for its events.
    TParsedEvents* file = ParsedEventsFile(server);
    for (const std::string_view name : events) {
        const int event = EventIndex(name);
        if (event < 0 || !file->Suppressing[size_t(event)])
            continue;
        TLevelSet applies;
        AppliesTo(*file, nick.empty() ? std::string("*") : std::string(nick),
                  address.empty() ? std::string("*@*") : std::string(address), applies);
        const std::string_view masked =
            kEvents[size_t(event)].Fields == fkClones ? text.substr(0, text.find(':')) : text;
        for (size_t n = 0; n < file->Levels.size(); ++n) {
            if (!applies.Has(n))
                continue;
            const TParsedLevel& level = file->Levels[n];
            for (const TLineRef& line : level.ByEvent[size_t(event)])
                if (line.Runnable && level.Lines[line.Index].Suppress &&
                    (!line.HasText || line.TextMask.Matches(masked)))
                    return true;
        }
    }
    return false;
}

bool FireCustomCTCP(TServerForm& server, const std::string& word, const std::string& nick, const std::string& address,
                    const std::string& text)
{
    if (!server.Interpreter)
        return true;
    TParsedEvents* file = ParsedEventsFile(server);
    if (!file->Enabled)
        return true;
    TNesting nesting;
    const std::string who = nick.empty() ? std::string("*") : nick;
    const std::string where = address.empty() ? std::string("*") : address;
    const std::string p = who + "!" + where;
    bool result = true;
    for (auto level = file->Levels.rbegin(); level != file->Levels.rend(); ++level) {
        if (!level->Enabled || !MatchesUser(level->Users, p, p))
            continue;
        for (const TParsedLine& line : level->Lines) {
            if (line.Head != word)
                continue;
            std::string command = line.Body;
            const bool suppress = line.Suppress;
            THeldWords held;
            bool halted = false;
            command = PreSubstitute(command, who, where, std::string(), text, held, halted);
            if (halted || command.empty())
                continue;
            bool ran = false;
            const bool ok = server.Interpreter->ExecuteHolding("", command, held, true, nullptr, &ran);
            if (suppress && ran)
                result = false;
            if (!ok)
                return result;
        }
    }
    return result;
}

void InstallEventEngine()
{
    TSessionHooks& hooks = SessionHooks();
    hooks.FireUserEvent = FireUserEvent;
    hooks.FireCustomCTCP = FireCustomCTCP;
    hooks.EventMaySuppress = EventMaySuppress;
    hooks.EventListened = EventListened;
}
