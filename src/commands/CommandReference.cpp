/*
 * Builds the command help list from the user guide's commands chapter, compiled in as a Qt
 * resource. CommandReference reads and parses it once, on first call, into a function-local
 * static, and FindCommandHelp scans that list. ParseCommandReference walks the dt/dd pairs line by
 * line and hands each part to PlainText, which strips tags and decodes a handful of entities.
 */
#include "commands/CommandReference.h"

#include "settings/IniFile.h"

#include <QFile>

namespace {

// The text of an HTML fragment: tags dropped, the few entities the chapter uses decoded.
std::string PlainText(std::string_view html)
{
    std::string text;
    text.reserve(html.size());
    for (size_t i = 0; i < html.size(); ++i) {
        if (html[i] == '<') {
            // A '<' without a closing '>' ends the text there.
            const size_t close = html.find('>', i);
            if (close == std::string_view::npos)
                break;
            i = close;
            continue;
        }
        if (html[i] == '&') {
            static constexpr std::pair<std::string_view, char> entities[] = {
                {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&nbsp;", ' '}};
            bool decoded = false;
            // Each entity is matched at i, and i skips over the rest of it. For example,
            // "&lt;b&gt;" gives "<b>", while an unknown entity is copied character by character.
            for (const auto& [name, c] : entities)
                if (html.substr(i, name.size()) == name) {
                    text += c;
                    i += name.size() - 1;
                    decoded = true;
                    break;
                }
            if (decoded)
                continue;
        }
        text += html[i];
    }
    return text;
}

} // namespace

std::vector<TCommandHelp> ParseCommandReference(const std::string& html)
{
    // Each entry is one line: <dt><a name="NAME"></a>SYNTAX</dt><dd>TEXT</dd>
    std::vector<TCommandHelp> entries;
    constexpr std::string_view anchor = "<dt><a name=\"";
    size_t at = 0;
    while ((at = html.find(anchor, at)) != std::string::npos) {
        const size_t nameStart = at + anchor.size();
        const size_t nameEnd = html.find('"', nameStart);
        const size_t dtEnd = html.find("</dt>", nameStart);
        // lineEnd keeps each entry to its own line; a missing newline is clamped to the end of the
        // text.
        const size_t lineEnd = std::min(html.find('\n', nameStart), html.size());
        // A malformed entry ends the scan; entries already parsed are kept.
        if (nameEnd == std::string::npos || dtEnd == std::string::npos || dtEnd > lineEnd)
            break;
        const size_t ddStart = html.find("<dd>", dtEnd);
        const size_t ddEnd = html.find("</dd>", dtEnd);
        TCommandHelp entry;
        entry.Name = LowerAscii(html.substr(nameStart, nameEnd - nameStart));
        // The syntax runs from the '>' after "</a" to "</dt>": `<dt><a name="JOIN"></a>/join
        // #c</dt>` gives the name "join" and the syntax "/join #c".
        const size_t syntaxStart = html.find('>', html.find("</a", nameEnd)) + 1;
        entry.Syntax = PlainText(std::string_view(html).substr(syntaxStart, dtEnd - syntaxStart));
        // The text is filled in only when the dd element closes on the same line; otherwise it
        // stays empty.
        if (ddStart != std::string::npos && ddEnd != std::string::npos && ddEnd <= lineEnd)
            entry.Text = PlainText(std::string_view(html).substr(ddStart + 4, ddEnd - ddStart - 4));
        entries.push_back(std::move(entry));
        // The next search starts after this entry's dt.
        at = dtEnd;
    }
    return entries;
}

const std::vector<TCommandHelp>& CommandReference()
{
    static const std::vector<TCommandHelp> entries = [] {
        // Makes sure the compiled-in guide resource is registered before the file is opened.
        Q_INIT_RESOURCE(guide);
        QFile file(QStringLiteral(":/guide/commands.html"));
        // An unreadable resource leaves the list empty for the whole run, because the static is
        // built only once.
        if (!file.open(QIODevice::ReadOnly))
            return std::vector<TCommandHelp>();
        return ParseCommandReference(file.readAll().toStdString());
    }();
    return entries;
}

const TCommandHelp* FindCommandHelp(const std::string& name)
{
    std::string key = LowerAscii(name);
    // The size check keeps a lone "/" as it is instead of reducing it to an empty key.
    if (key.size() > 1 && key.front() == '/')
        key.erase(0, 1);
    for (const TCommandHelp& entry : CommandReference())
        if (entry.Name == key)
            return &entry;
    return nullptr;
}
