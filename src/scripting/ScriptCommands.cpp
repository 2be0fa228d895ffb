// The script commands: ADDSCRIPT (ADDNSL), RUNSCRIPT, SCRIPT, CLEARCACHE, CALLBACK and
// STOPSCRIPTS.
#include "scripting/ScriptCommands.h"

#include "commands/Aliases.h"
#include "commands/HeldWords.h"
#include "commands/Interpreter.h"
#include "scripting/ScriptHost.h"
#include "session/ServerForm.h"
#include "settings/ColourScheme.h"
#include "settings/IniFile.h"
#include "settings/TextLines.h"
#include "text/Masks.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace {

// Separates the lines of a stored script inside one alias file entry, so a whole script occupies a
// single line of the file.
constexpr char kLineEnd = char(0xFF);

std::vector<std::string> ReadEntries(const std::string& file)
{
    bool exists = false;
    return ReadTextLines(file, exists);
}

// Cuts at every 0xFF byte. A trailing piece is kept only when it is non-empty, so "a\xFFb\xFF"
// gives ["a","b"] while "a\xFF\xFFb" gives ["a","","b"].
std::vector<std::string> SplitAtLineEnds(const std::string& body)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = body.find(kLineEnd, start);
        if (end == std::string::npos) {
            if (start < body.size())
                lines.push_back(body.substr(start));
            break;
        }
        lines.push_back(body.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A script file named by ADDSCRIPT: as given, else in the script folder.
std::string FindScriptFile(const std::string& name)
{
    // A name that is an existing file as given wins, so a relative path is first tried against the
    // working directory and only then against the script folder.
    if (QFileInfo(QString::fromStdString(name)).isFile())
        return name;
    const std::string inFolder = TScriptHost::ScriptFolder() + name;
    if (QFileInfo(QString::fromStdString(inFolder)).isFile())
        return inFolder;
    return {};
}

// The first word (leading spaces skipped) and the text after its space.
void NextWord(const std::string& text, std::string& word, std::string& rest)
{
    // min turns the npos of an all-space text into its end, giving an empty word. Only the one
    // space after the word is consumed: "  run  a b" gives the word "run" and the rest " a b".
    const size_t start = std::min(text.find_first_not_of(' '), text.size());
    const size_t space = text.find(' ', start);
    word = text.substr(start, space == std::string::npos ? std::string::npos : space - start);
    rest = space == std::string::npos ? std::string() : text.substr(space + 1);
}

// A file name, possibly in double quotes.
std::string FileArgument(const std::string& text)
{
    std::string name = text;
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    name.erase(0, std::min(name.find_first_not_of(' '), name.size()));
    // Only a single pair of enclosing quotes is removed: ` "my file.pas" ` becomes `my file.pas`.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    return name;
}

void ShowError(TServerForm* server, const std::string& text)
{
    server->Output.AddBmp(13, ColourOf(clError), text);
}

// The text of /SCRIPT with its held text (another user's words, values put in) filled in where
// it stands inside a string literal, its quotes doubled and without line ends, so it stays a
// text there. Held text anywhere else would be code: nothing then.
std::optional<std::string> FillScriptText(const std::string& source, const THeldWords& held)
{
    // Tracks where the scan stands in the script's syntax: a quoted string, a {...} comment, a
    // (*...*) comment, a // line comment, or plain code. Held text is accepted only in the string
    // state.
    enum { kCode, kString, kBrace, kParen, kLine } state = kCode;
    std::string out;
    out.reserve(source.size());
    size_t i = 0;
    while (i < source.size()) {
        std::string_view value;
        size_t end = 0;
        // Held text is tested before the character at i is examined, so an inserted value is never
        // scanned for quotes or comment marks itself.
        if (held.ValueAt(source, i, value, end)) {
            if (state != kString)
                return std::nullopt;
            for (const char c : value) {
                if (c == kLineEnd || c == '\r' || c == '\n')
                    continue;
                out += c;
                // A quote in held text is doubled, so "it's" is inserted as "it''s" and the string
                // literal does not end early.
                if (c == '\'')
                    out += c;
            }
            i = end;
            continue;
        }
        const char c = source[i];
        const char next = i + 1 < source.size() ? source[i + 1] : '\0';
        const bool lineEnd = c == kLineEnd || c == '\r' || c == '\n';
        out += c;
        ++i;
        switch (state) {
        case kCode:
            // A doubled quote inside a string ends the string and at once opens another, so
            // 'it''s' stays in the string state throughout.
            if (c == '\'') {
                state = kString;
            } else if (c == '{') {
                state = kBrace;
            } else if (c == '(' && next == '*') {
                out += source[i++];
                state = kParen;
            } else if (c == '/' && next == '/') {
                state = kLine;
            }
            break;
        case kString:
            // A string also ends at a line end, so an unclosed quote does not carry over into the
            // next line.
            if (c == '\'' || lineEnd)
                state = kCode;
            break;
        case kBrace:
            if (c == '}')
                state = kCode;
            break;
        case kParen:
            if (c == '*' && next == ')') {
                out += source[i++];
                state = kCode;
            }
            break;
        case kLine:
            if (lineEnd)
                state = kCode;
            break;
        }
    }
    return out;
}

} // namespace

namespace {

// Whether a /SCRIPT text is a whole program: it ends with "end." (a unit or program always does).
bool EndsAsProgram(const std::string& source)
{
    // Trailing spaces, tabs, line ends and 0xFF separators are skipped. end < 3 means fewer than
    // four characters remain, too few for "end.".
    size_t end = source.find_last_not_of(" \t\r\n\xFF");
    if (end == std::string::npos || end < 3)
        return false;
    const std::string last = source.substr(end - 3, 4);
    return (last[0] == 'e' || last[0] == 'E') && (last[1] == 'n' || last[1] == 'N') && (last[2] == 'd' || last[2] == 'D') &&
           last[3] == '.';
}

} // namespace

// Every lambda keeps a reference to interpreter and the server pointer, so both must outlive the
// registered commands.
void RegisterScriptCommands(TInterpreter& interpreter, TServerForm* server)
{
    auto addScript = [&interpreter, server](TVarInfo&, const std::string&, const std::string& arguments) {
        const std::string file = FileArgument(arguments);
        const std::string path = FindScriptFile(file);
        QFile in(QString::fromStdString(path));
        if (path.empty() || !in.open(QIODevice::ReadOnly)) {
            ShowError(server, "Script \"" + file + "\" not found");
            return;
        }
        // The entry name is the file name up to its first dot, uppercased: "scripts/my.test.pas"
        // gives "[MY]:".
        std::string name = QFileInfo(QString::fromStdString(file)).fileName().toStdString();
        name = UpperAscii(name.substr(0, name.find('.')));
        std::string entry = "[" + name + "]:";
        // Splits at "\n". A "\r" left at the end of a line is chopped below, so files with either
        // kind of line end store the same text.
        QList<QByteArray> lines = in.readAll().split('\n');
        if (!lines.isEmpty() && lines.back().isEmpty())
            lines.removeLast(); // the end of the last line, not a line of its own
        for (QByteArray line : lines) {
            if (line.endsWith('\r'))
                line.chop(1);
            entry += line.toStdString();
            entry += kLineEnd;
        }
        const std::string aliasFile = interpreter.AliasFile();
        std::vector<std::string> entries = ReadEntries(aliasFile);
        // The new entry is appended after the file's existing lines.
        entries.push_back(entry);
        const bool written = WriteTextLines(aliasFile, entries);
        // Called whether or not the write succeeded.
        AliasFileWritten(aliasFile);
        if (!written)
            ShowError(server, "Could not write the alias file " + aliasFile);
    };
    interpreter.RegisterCommand("ADDSCRIPT", addScript);
    interpreter.RegisterCommand("ADDNSL", addScript);

    interpreter.RegisterCommand("RUNSCRIPT", [&interpreter, server](TVarInfo&, const std::string&, const std::string& arguments) {
        std::string name, rest;
        NextWord(arguments, name, rest);
        if (name.empty())
            return;
        // A name without a bracket is a script file that the host looks up. lookedFor tells the
        // user where it searched.
        if (name[0] != '[') {
            std::string lookedFor;
            if (!TScriptHost::Of(server)->RunScriptFile(name, rest, &lookedFor))
                ShowError(server, "Script not found: " + name + " (looked for " + lookedFor +
                                      "; script files are kept in the Scripts folder of the program folder)");
            return;
        }
        // Parameters reach the script as string literals with their quotes doubled there, so
        // they are passed on as typed.
        const auto aliases = AliasesCached(interpreter.AliasFile());
        // A bracketed name is matched against the cached entries of the interpreter's current
        // alias file.
        const TAliasEntry* entry = aliases ? aliases->Find(name) : nullptr;
        if (!entry) {
            ShowError(server, "Script not found: " + name);
            return;
        }
        const std::vector<std::string> lines = SplitAtLineEnds(entry->Body);
        TScriptHost::Of(server)->RunNamedScript(&lines, name, rest);
    });

    interpreter.RegisterCommand("SCRIPT", [&interpreter, server](TVarInfo&, const std::string&, const std::string& arguments) {
        // Words another user sent, and values put into the line, may only be texts of the script.
        std::string source = arguments;
        // The text is rewritten only when held text occurs in the arguments; otherwise it runs
        // exactly as typed.
        if (const THeldWords* held = interpreter.Held(); held && held->HoldsIn(arguments)) {
            std::optional<std::string> filled = FillScriptText(arguments, *held);
            if (!filled) {
                ShowError(server, "SCRIPT: not run, words from another user or an identifier stand outside a "
                                  "quoted text of the script");
                return;
            }
            source = std::move(*filled);
        }
        std::vector<std::string> lines = SplitAtLineEnds(source);
        // A statement list alone ("Print('hi'); Print('there')") is the main block of a program.
        if (!EndsAsProgram(source)) {
            lines.insert(lines.begin(), "begin");
            lines.push_back("end.");
        }
        // Runs under the fixed name "[From Popup]" with no parameters.
        TScriptHost::Of(server)->RunNamedScript(&lines, "[From Popup]", "");
    });

    interpreter.RegisterCommand("CLEARCACHE", [server](TVarInfo&, const std::string&, const std::string& arguments) {
        std::string name, rest;
        NextWord(arguments, name, rest);
        // Only the first word is taken as the script name; anything after it is ignored.
        TScriptHost::Of(server)->ClearScriptCache(name);
    });

    interpreter.RegisterCommand("CALLBACK", [server](TVarInfo&, const std::string&, const std::string& arguments) {
        std::string word, rest;
        NextWord(arguments, word, rest);
        if (word.empty()) {
            // With no arguments, every registered event and script pair is listed.
            for (const auto& [registered, scripts] : server->CallbackList)
                for (const std::string& script : scripts)
                    server->Output.AddBmp(12, ColourOf(clStatus), "CALLBACK: " + registered + " " + script);
            return;
        }
        if (SameTextAscii(word, "-d")) {
            std::string removed, ignored;
            NextWord(rest, removed, ignored);
            // Event names are stored uppercased, so "-d join" removes the scripts of JOIN.
            server->CallbackList.erase(UpperAscii(removed));
            return;
        }
        std::string script, ignored;
        NextWord(rest, script, ignored);
        // An event given without a script adds nothing and creates no empty list for that event.
        if (script.empty())
            return;
        std::vector<std::string>& scripts = server->CallbackList[UpperAscii(word)];
        script = UpperAscii(script);
        // Sorted, without duplicates.
        auto at = std::lower_bound(scripts.begin(), scripts.end(), script);
        if (at == scripts.end() || *at != script)
            scripts.insert(at, script);
    });

    interpreter.RegisterCommand("STOPSCRIPTS", [server](TVarInfo&, const std::string&, const std::string&) {
        // StopAll's count chooses the message: "Stopping 2 running script(s)", or "No script is
        // running" for 0.
        const int stopped = TScriptHost::StopAll();
        server->Output.AddBmp(12, ColourOf(clStatus),
                              stopped ? "Stopping " + std::to_string(stopped) + " running script(s)"
                                      : std::string("No script is running"));
    });
}
