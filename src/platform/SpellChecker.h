#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QLibrary;

// Spell checking through Enchant 2, which fronts Hunspell and the desktop's other checkers,
// dictionaries and personal word list. The library is loaded only when a word is first
// checked (or the languages are asked for), never at start, and a machine without it (or
// without any dictionary) simply has no spell checking. One per process, on the GUI thread.
class TSpellChecker
{
public:
    static TSpellChecker& Instance();
    ~TSpellChecker();
    TSpellChecker(const TSpellChecker&) = delete;
    TSpellChecker& operator=(const TSpellChecker&) = delete;

    // Whether the library loaded (loads it on first call).
    bool Loaded();
    // The installed dictionaries' languages ("en_US" ...), sorted.
    std::vector<std::string> Languages();
    // Chooses the language; empty means the desktop's language (else the first English one,
    // else any). False when there is no dictionary for it.
    bool SetLanguage(const std::string& language);
    // The language in use; empty when no dictionary is open.
    const std::string& Language() const { return FLanguage; }
    bool Ready() const { return FDict != nullptr; }

    // True for a word the dictionary or the personal word list knows (and whenever nothing
    // can be checked). Words are UTF-8. Answers are remembered for the session.
    bool Check(std::string_view word);
    std::vector<std::string> Suggest(std::string_view word, size_t max = 8);
    // Into the personal word list of the desktop (shared with other programs).
    void AddToPersonal(std::string_view word);

private:
    TSpellChecker();
    struct TApi;

    std::unique_ptr<QLibrary> FLibrary;
    std::unique_ptr<TApi> FApi;
    bool FTried = false;
    void* FBroker = nullptr;
    void* FDict = nullptr;
    std::string FLanguage;
    std::unordered_map<std::string, bool> FKnown;
};
