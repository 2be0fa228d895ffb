#include "events/EventEngine.h"

#include "app/MainForm.h"
#include "commands/HeldWords.h"
#include "commands/Identifiers.h"
#include "commands/Interpreter.h"
#include "events/EventsFile.h"
#include "session/ServerForm.h"
#include "settings/Ini.h"
#include "text/Masks.h"
#include "text/TextUtils.h"
#include "windows/ChildForm.h"
#include "windows/NickList.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>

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

struct TParsedLine
{
    std::string Spec; // before the first ":"
    std::string Rest; // after it
};

struct TParsedLevel
{
    std::string Name;
    bool Enabled = false;
    std::vector<std::string> Users;
    std::vector<TParsedLine> Lines; // without empty and ";" lines
    // Per event: the lines whose spec ends with the event's name (without regard to case), the
    // only ones that can fire for it.
    std::array<std::vector<uint32_t>, kEvents.size()> ByEvent;
};

struct TParsedEvents
{
    bool Enabled = false;
    std::vector<TParsedLevel> Levels;
};

// The event whose name the spec ends with, without regard to case; -1 for none.
int EventOfSpec(std::string_view spec)
{
    for (size_t i = 0; i < kEvents.size(); ++i) {
        const std::string_view name = kEvents[i].Name;
        if (spec.size() >= name.size() && SameTextAscii(spec.substr(spec.size() - name.size()), name))
            return int(i);
    }
    return -1;
}

TParsedEvents Parse(const TIniFile& ini)
{
    TEventsModel model = ReadEventsModel(ini);
    TParsedEvents parsed;
    parsed.Enabled = model.Enabled;
    for (TEventLevel& level : model.Levels) {
        TParsedLevel p;
        p.Name = std::move(level.Name);
        p.Enabled = level.Enabled;
        p.Users = std::move(level.Data.Users);
        for (const std::string& line : level.Data.Events) {
            if (line.empty() || line[0] == ';')
                continue;
            const size_t colon = line.find(':');
            TParsedLine l;
            l.Spec = line.substr(0, colon);
            if (colon != std::string::npos)
                l.Rest = line.substr(colon + 1);
            if (const int e = EventOfSpec(l.Spec); e >= 0)
                p.ByEvent[size_t(e)].push_back(uint32_t(p.Lines.size()));
            p.Lines.push_back(std::move(l));
        }
        parsed.Levels.push_back(std::move(p));
    }
    return parsed;
}

// The file is parsed again only when the INI cache gives a new model: the file changed on disk
// or the program wrote it.
std::shared_ptr<const TParsedEvents> ParsedEventsFile(const std::string& path)
{
    struct TEntry
    {
        std::shared_ptr<const TIniFile> Source;
        std::shared_ptr<const TParsedEvents> Parsed;
    };
    static std::map<std::string, TEntry> cache;
    std::shared_ptr<const TIniFile> ini = IniCached(path);
    TEntry& e = cache[path];
    if (e.Source != ini) {
        e.Parsed = std::make_shared<const TParsedEvents>(Parse(*ini));
        e.Source = std::move(ini);
    }
    return e.Parsed;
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
        if (value)
            spaced += value->empty() ? std::string() : held.Hold(*value);
        else
            spaced += word;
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

void ReportCommandError(TServerForm& server, const std::string& text)
{
    TMainForm* main = server.MainForm();
    if (main && main->ActiveServerWindow())
        main->ReportError(text);
    else
        server.ShowError(text);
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
        command = line;
        if (Info.Evaluate) {
            if (!FContext)
                FContext = std::make_unique<TVarInfo>(Server.Interpreter->MakeContext(Target));
            try {
                line = Server.Interpreter->EvaluateIdentifiers(command, *FContext, halted);
            } catch (const ECommandError& e) {
                ReportCommandError(Server, e.Message);
                Failed = true;
                return;
            }
            if (halted)
                return;
            command = line;
        }
        if (command.empty())
            return;
        const std::string where = Info.Run == rkTarget   ? Target
                                  : Info.Run == rkActive ? ActiveWindowName(Server.MainForm())
                                                         : std::string();
        if (!Server.Interpreter->ExecuteHolding(where, command, held))
            Failed = true;
        if (suppress)
            Continue = false;
    }

    // Matches the line's fields against the occurrence and runs its command for each match.
    void RunLine(const std::string& line, bool suppress)
    {
        THeldWords held;
        std::string rest = line;
        auto field = [&rest](std::string& value) {
            const size_t colon = rest.find(':');
            if (colon == std::string::npos)
                return false;
            value = rest.substr(0, colon);
            rest.erase(0, colon + 1);
            return true;
        };
        std::string first, second;
        const int wanted = (Info.Fields == fkNone || Info.Fields == fkNothing)                                   ? 0
                           : (Info.Fields == fkT || Info.Fields == fkC || Info.Fields == fkF || Info.Fields == fkN) ? 1
                                                                                                                    : 2;
        if (Info.Fields == fkNothing || (wanted >= 1 && !field(first)) || (wanted >= 2 && !field(second)))
            return;
        std::string command = std::move(rest);
        if (command.empty())
            return;
        const std::string arguments = ApplySpecialWords(Info.Name, Text, Address, command, held);
        auto channel = [this](const std::string& m) { return strmatch(m == "#" ? std::string("#*") : m, Target); };
        auto once = [&](bool matches) {
            if (matches)
                Run(command, held, arguments, suppress);
        };
        // Runs once for every item of the ";"-list that matches.
        auto each = [&](const std::string& list, const auto& matches) {
            for (const std::string& item : SplitList(list, ';')) {
                if (Failed)
                    return;
                once(matches(item));
            }
        };

        switch (Info.Fields) {
        case fkNone:
            once(true);
            break;
        case fkT:
            once(strmatch(first, Text));
            break;
        case fkTC:
        case fkClones:
            if (strmatch(first, Info.Fields == fkClones ? Text.substr(0, Text.find(':')) : Text))
                each(second, channel);
            break;
        case fkText:
            if (strmatch(first, Text))
                each(second, [&](const std::string& m) { return strmatch(QueryRuleMask(m), Target); });
            break;
        case fkInput:
            once(strmatch(first, Text) && channel(second));
            break;
        case fkXC:
            each(second, channel);
            break;
        case fkC:
            each(first, channel);
            break;
        case fkF: {
            const std::string file = FileNamePart(Text.substr(0, Text.find(';')));
            each(first, [&](const std::string& m) { return strmatch(m, file); });
            break;
        }
        case fkFC: {
            const std::string file = FirstWord(Text);
            for (const std::string& fileMask : SplitList(first, ';'))
                if (!Failed && strmatch(fileMask, file))
                    each(second, channel);
            break;
        }
        case fkN:
            each(first, [&](const std::string& item) { return !item.empty() && Text.find(item) != std::string::npos; });
            break;
        case fkNothing:
            break;
        }
    }

    // ON TEXT: no window, any target; "?" in a query, "#" in a channel, every one of them.
    std::string QueryRuleMask(const std::string& mask) const
    {
        auto* window = qobject_cast<TChildForm*>(Server.LookupWindow(Target, "", false));
        if (!window)
            return "*";
        if (window->Kind() == TChildForm::ckQuery && mask == "?")
            return "*";
        if (window->Kind() == TChildForm::ckChannel && mask == "#")
            return "#*";
        return mask;
    }

    // "@" lines run only where we hold operator, half-operator or owner status, or where the
    // target has no window.
    bool OperatorHere() const
    {
        TNimbalForm* window = Server.LookupWindow(Target, "", false);
        if (!window)
            return true;
        auto* child = qobject_cast<TChildForm*>(window);
        return child && child->NickList && child->NickList->Own.OperatorButtons();
    }

private:
    std::unique_ptr<TVarInfo> FContext;
};

// ":-" at the end suppresses the default handling, ":+" does not; both are taken off.
bool TakeSuffix(std::string& line)
{
    bool suppress = false;
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, ":-") == 0) {
        suppress = true;
        line.resize(line.size() - 2);
    }
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, ":+") == 0) {
        suppress = false;
        line.resize(line.size() - 2);
    }
    return suppress;
}

bool MatchesUser(const std::vector<std::string>& users, const std::string& p1, const std::string* p2)
{
    return std::any_of(users.begin(), users.end(),
                       [&](const std::string& mask) { return strmatch(mask, p1) || (p2 && strmatch(mask, *p2)); });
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
    ~TNesting() { --gNesting; }
};

} // namespace

int EventIndex(std::string_view name)
{
    for (size_t i = 0; i < kEvents.size(); ++i)
        if (name == kEvents[i].Name)
            return int(i);
    return -1;
}

bool FireUserEvent(TServerForm& server, const std::string& name, const std::string& text, const std::string& target,
                   const std::string& address, const std::string& nick)
{
    if (!server.Settings.LevelsEnabled || !server.Interpreter)
        return true;
    const int event = EventIndex(name);
    if (event < 0 || kEvents[size_t(event)].Fields == fkNothing)
        return true;
    const std::shared_ptr<const TParsedEvents> file = ParsedEventsFile(TSettings::EventsFilePath(server.Profile));
    if (gNesting >= kMaxNesting) {
        server.ShowError("Events nested too deeply: \"" + name + "\" keeps firing from event commands");
        return true;
    }
    TNesting nesting;

    const std::string who = nick.empty() ? std::string("*") : nick;
    const std::string where = address.empty() ? std::string("*@*") : address;
    const std::string p1 = who + "!" + where;
    const std::string p2 = who + "!*@" + where;
    TFiring firing(server, event, text, target, where, who);
    std::vector<std::string> exclusions;

    for (auto level = file->Levels.rbegin(); level != file->Levels.rend(); ++level) {
        const std::vector<uint32_t>& lines = level->ByEvent[size_t(event)];
        if (!level->Enabled || lines.empty() || !MatchesUser(level->Users, p1, &p2))
            continue;
        for (const uint32_t index : lines) {
            const TParsedLine& line = level->Lines[index];
            const bool excluded = std::any_of(level->Users.begin(), level->Users.end(), [&](const std::string& mask) {
                return std::any_of(exclusions.begin(), exclusions.end(),
                                   [&](const std::string& entry) { return strmatch(mask, entry); });
            });
            if (excluded)
                break;
            std::string_view spec = line.Spec;
            if (!spec.empty() && spec[0] == '@') {
                if (!firing.OperatorHere())
                    continue;
                spec.remove_prefix(1);
            }
            if (!spec.empty() && spec[0] == '=') {
                spec.remove_prefix(1);
                for (const std::string& mask : level->Users)
                    AddExclusion(exclusions, name + ":" + mask);
            }
            std::string rest = line.Rest;
            const bool suppress = TakeSuffix(rest);
            if (spec != name)
                continue;
            firing.RunLine(rest, suppress);
            if (firing.Failed)
                return firing.Continue;
        }
    }
    return firing.Continue;
}

bool FireCustomCTCP(TServerForm& server, const std::string& word, const std::string& nick, const std::string& address,
                    const std::string& text)
{
    if (!server.Interpreter)
        return true;
    const std::shared_ptr<const TParsedEvents> file = ParsedEventsFile(TSettings::EventsFilePath(server.Profile));
    if (!file->Enabled)
        return true;
    const std::string who = nick.empty() ? std::string("*") : nick;
    const std::string where = address.empty() ? std::string("*") : address;
    const std::string p = who + "!" + where;
    bool result = true;
    for (auto level = file->Levels.rbegin(); level != file->Levels.rend(); ++level) {
        if (!level->Enabled || !MatchesUser(level->Users, p, nullptr))
            continue;
        for (const TParsedLine& line : level->Lines) {
            if (line.Spec != word)
                continue;
            std::string command = line.Rest;
            const bool suppress = TakeSuffix(command);
            THeldWords held;
            bool halted = false;
            command = PreSubstitute(command, who, where, std::string(), text, held, halted);
            if (halted)
                continue;
            TVarInfo context = server.Interpreter->MakeContext("");
            try {
                command = server.Interpreter->EvaluateIdentifiers(command, context, halted);
            } catch (const ECommandError& e) {
                ReportCommandError(server, e.Message);
                return result;
            }
            if (halted || command.empty())
                continue;
            const bool ok = server.Interpreter->ExecuteHolding("", command, held);
            if (suppress)
                result = false;
            if (!ok)
                return result;
        }
    }
    return result;
}
