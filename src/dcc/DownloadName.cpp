/*
 * Turns a file name taken from a peer's offer into a plain name to create in the download folder,
 * and picks a path there that does not clash with anything. CleanOfferedName keeps the last path
 * part, replaces or drops bytes Windows rejects, guards device names and shortens long names
 * through Utf8Cut. IsInsideFolder compares the folder and a candidate path after Normalised
 * resolves both the same way. FreePath numbers copies until a name is neither on disk nor claimed
 * by the caller's taken test.
 */
#include "dcc/DownloadName.h"

#include "settings/IniFile.h"

#include <array>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool IsDeviceName(std::string_view name)
{
    // Windows reserves these with any extension ("nul.txt" is the device too).
    const std::string base = UpperAscii(std::string(name.substr(0, name.find('.'))));
    // Trailing spaces are dropped before comparing, so "CON .txt" still yields "CON"; UpperAscii
    // lets "nul" match as well.
    std::string trimmed = base;
    while (!trimmed.empty() && (trimmed.back() == ' '))
        trimmed.pop_back();
    static constexpr std::array<const char*, 4> plain = {"CON", "PRN", "AUX", "NUL"};
    for (const char* d : plain)
        if (trimmed == d)
            return true;
    // COM0 to COM9 and LPT0 to LPT9 only: exactly four characters, so "COM10" is not a device
    // here.
    if (trimmed.size() == 4 && (trimmed.rfind("COM", 0) == 0 || trimmed.rfind("LPT", 0) == 0) && trimmed[3] >= '0' &&
        trimmed[3] <= '9')
        return true;
    return trimmed == "CONIN$" || trimmed == "CONOUT$";
}

// The length of the longest prefix of text within limit bytes that ends on a UTF-8 boundary.
size_t Utf8Cut(std::string_view text, size_t limit)
{
    if (text.size() <= limit)
        return text.size();
    size_t cut = limit;
    // Steps back over continuation bytes (10xxxxxx) so the first byte left out starts a character;
    // e.g. limit 3 on "ab", a two-byte character, "c": text[3] is a continuation byte, so cut ends
    // at 2 and gives "ab".
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

fs::path Normalised(const fs::path& p)
{
    std::error_code ec;
    fs::path absolute = fs::absolute(p, ec);
    // If the absolute form cannot be worked out, the path is used as given.
    if (ec)
        absolute = p;
    // Links in the existing folders are followed; the rest is taken as written.
    fs::path resolved = fs::weakly_canonical(absolute, ec);
    // When weakly_canonical fails the absolute path is kept; lexically_normal then removes "." and
    // ".." so both sides of a comparison are spelled alike.
    return (ec ? absolute : resolved).lexically_normal();
}

} // namespace

std::string CleanOfferedName(std::string_view offered)
{
    // Only the part after the last slash or backslash survives, so "../../x.exe" becomes "x.exe".
    const size_t slash = offered.find_last_of("/\\");
    if (slash != std::string_view::npos)
        offered.remove_prefix(slash + 1);
    std::string name;
    name.reserve(offered.size());
    for (char ch : offered) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F)
            continue;
        if (std::string_view("<>:\"|?*").find(ch) != std::string_view::npos)
            name.push_back('_');
        else
            name.push_back(ch);
    }
    // A name made only of dots and spaces ends up empty here and becomes "file" below; ".hidden"
    // becomes "hidden".
    const size_t first = name.find_first_not_of(". ");
    name = first == std::string::npos ? std::string() : name.substr(first);
    while (!name.empty() && (name.back() == '.' || name.back() == ' '))
        name.pop_back();
    if (name.empty())
        name = "file";
    if (IsDeviceName(name))
        name = "_" + name;
    // The extension is kept only if it is 16 bytes or fewer counting the dot; e.g. 250 bytes of
    // "a" plus ".txt" keeps ".txt" and cuts the stem to 196 bytes, 200 in all.
    if (name.size() > MaxNameBytes) {
        const size_t dot = name.rfind('.');
        std::string ext = dot != std::string::npos && name.size() - dot <= 16 ? name.substr(dot) : std::string();
        const std::string_view stem = std::string_view(name).substr(0, name.size() - ext.size());
        name = std::string(stem.substr(0, Utf8Cut(stem, MaxNameBytes - ext.size()))) + ext;
    }
    return name;
}

std::string NameExtension(std::string_view name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : LowerAscii(std::string(name.substr(dot)));
}

bool IsInsideFolder(const std::string& folder, const std::string& path)
{
    if (folder.empty() || path.empty())
        return false;
    const fs::path f = Normalised(fs::path(folder));
    const fs::path p = Normalised(fs::path(path));
    // Only a direct child counts: the folder itself or a file in a subfolder has another parent
    // and is refused.
    return p.has_parent_path() && p.parent_path() == f && p.filename() != ".." && p.filename() != ".";
}

std::string FreePath(const std::string& folder, const std::string& name,
                     const std::function<bool(const std::string& path)>& taken)
{
    const fs::path dir(folder);
    std::error_code ec;
    // symlink_status makes a dangling link count as existing; taken, when given, can reserve paths
    // that are not on disk yet.
    auto free = [&](const fs::path& p) { return !fs::exists(fs::symlink_status(p, ec)) && !(taken && taken(p.string())); };
    fs::path candidate = dir / name;
    if (free(candidate))
        return candidate.string();
    const size_t dot = name.rfind('.');
    // A leading dot alone is no extension: ".profile" is followed by ".profile (2)".
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    // Numbers run from 2 to 99999; when every one is taken the result is the empty string.
    for (int i = 2; i < 100000; ++i) {
        candidate = dir / (stem + " (" + std::to_string(i) + ")" + ext);
        if (free(candidate))
            return candidate.string();
    }
    return {};
}
