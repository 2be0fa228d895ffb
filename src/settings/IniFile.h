#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// One INI-style configuration file held whole in memory.
//
// Section and key names compare without regard to (ASCII) case. Reading accepts LF and CR LF;
// a file is written back with every line it had (comments, unknown keys, garbage lines, their
// order) and only the changed entries rewritten. Saving goes to a temporary file that is
// renamed over the old one, so a failed write never leaves a half-written file behind.
class TIniFile
{
public:
    explicit TIniFile(std::string fileName = {});

    // Reads the file. A missing file is an empty model and not an error; an unreadable file
    // (or a folder in its place) leaves the model empty and returns false with LastError set,
    // and such a model is never saved over the file.
    bool Load();
    void LoadFromBytes(std::string_view bytes);
    // Writes the whole model back; false (with LastError) when the file cannot be written.
    bool Save();
    std::string ToBytes() const;

    const std::string& FileName() const { return FFileName; }
    void SetFileName(std::string fileName) { FFileName = std::move(fileName); }
    const std::string& LastError() const { return FLastError; }
    // The file could not be read (Save then refuses to replace it).
    bool Unreadable() const { return FUnreadable; }
    // The bytes were not INI text: a NUL byte, or lines other than comments before the first
    // section header.
    bool Foreign() const { return FForeign; }

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    // Unparsable or out-of-range values yield the default.
    int ReadInteger(std::string_view section, std::string_view key, int def) const;
    // Any non-zero integer is true.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;
    // A 32-bit colour, stored as a (possibly negative) decimal integer.
    uint32_t ReadColour(std::string_view section, std::string_view key, uint32_t def) const;

    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    void WriteColour(std::string_view section, std::string_view key, uint32_t value);

    void DeleteKey(std::string_view section, std::string_view key);
    void EraseSection(std::string_view section);

    std::vector<std::string> ReadSections() const;
    // Keys of a section in file order.
    std::vector<std::string> ReadSection(std::string_view section) const;

    // Count lists: prefix + "Count" holds N, prefix + "1" ... prefix + N the entries.
    std::vector<std::string> ReadList(std::string_view section, std::string_view prefix = {}) const;
    // Writes prefix + "Count" and the entries in order; stale higher keys are left alone.
    void WriteList(std::string_view section, std::string_view prefix, const std::vector<std::string>& items);

    // Parses an integer the way the settings files have always been read: optional sign,
    // decimal, or hexadecimal with "$" or "0x". Returns false when the text is not a number.
    static bool ParseInteger(std::string_view text, int64_t& value);

private:
    struct TLine
    {
        std::string Raw;   // the line as read, or empty once the entry was rewritten
        std::string Key;   // empty for comments, garbage and section headers
        std::string Value;
    };
    struct TSection
    {
        std::string Name;
        std::string HeaderRaw; // the header line as read; empty for a section made in memory
        std::vector<TLine> Lines;
        std::unordered_map<std::string, size_t> Index; // lowercased key -> first line with it
        void Reindex();
    };

    const TSection* FindSection(std::string_view section) const;
    TSection* FindSection(std::string_view section);
    TSection& SectionForWrite(std::string_view section);
    const std::string* FindValue(std::string_view section, std::string_view key) const;
    void ReindexSections();

    std::string FFileName;
    std::string FLastError;
    bool FUnreadable = false;
    bool FForeign = false;
    std::vector<std::string> FPreamble; // lines before the first section header
    std::vector<TSection> FSections;
    std::unordered_map<std::string, size_t> FSectionIndex;
};

// Replaces a file with bytes through a temporary file: on any failure (a full disk included)
// the old file stays as it was and error says why.
bool SaveWholeFile(const std::string& fileName, std::string_view bytes, std::string& error);

// ASCII lowercase copy, used for every case-insensitive name comparison of the settings files.
std::string LowerAscii(std::string_view text);
std::string UpperAscii(std::string_view text);
bool SameTextAscii(std::string_view a, std::string_view b);
