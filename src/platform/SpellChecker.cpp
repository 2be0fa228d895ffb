/*
 * Resolves the Enchant 2 library at run time through QLibrary and wraps one broker and one open
 * dictionary. Loaded does the loading once, and Languages and SetLanguage go through it. Check,
 * Suggest and AddToPersonal do nothing useful until SetLanguage has opened a dictionary. Check's
 * answers are cached in FKnown, which is emptied whenever the dictionary changes, and the
 * destructor frees the dictionary before the broker.
 */
#include "platform/SpellChecker.h"

#include <QLibrary>
#include <QLocale>

#include <algorithm>
#include <type_traits>
#include <sys/types.h>

// The few entry points of libenchant-2 that are used, resolved at run time so that the
// program neither links nor loads the library until spelling is first wanted.
struct TSpellChecker::TApi
{
    using DescribeFn = void (*)(const char* tag, const char* providerName, const char* providerDesc,
                                const char* providerFile, void* data);
    // Loaded fills each pointer from the Enchant symbol of the same role. FApi is kept only when
    // all ten resolved and a broker was made, so code that has a non-null FBroker or FDict can
    // call through FApi without checking it.
    void* (*BrokerInit)() = nullptr;
    void (*BrokerFree)(void*) = nullptr;
    void* (*RequestDict)(void*, const char*) = nullptr;
    void (*FreeDict)(void*, void*) = nullptr;
    int (*DictExists)(void*, const char*) = nullptr;
    void (*ListDicts)(void*, DescribeFn, void*) = nullptr;
    int (*DictCheck)(void*, const char*, ssize_t) = nullptr;
    char** (*DictSuggest)(void*, const char*, ssize_t, size_t*) = nullptr;
    void (*FreeList)(void*, char**) = nullptr;
    void (*DictAdd)(void*, const char*, ssize_t) = nullptr;
};

TSpellChecker& TSpellChecker::Instance()
{
    static TSpellChecker checker;
    return checker;
}

TSpellChecker::TSpellChecker() = default;

TSpellChecker::~TSpellChecker()
{
    // FApi and FBroker are set together in Loaded. The dictionary was requested from the broker,
    // so it is released before the broker is.
    if (FApi && FBroker) {
        if (FDict)
            FApi->FreeDict(FBroker, FDict);
        FApi->BrokerFree(FBroker);
    }
}

bool TSpellChecker::Loaded()
{
    if (FTried)
        return FBroker != nullptr;
    // Set before anything can fail, so a missing library or symbol is tried only once per process.
    // Later calls just report whether a broker exists.
    FTried = true;
    // The 2 asks QLibrary for major version 2 of the library file.
    FLibrary = std::make_unique<QLibrary>(QStringLiteral("enchant-2"), 2);
    if (!FLibrary->load())
        return false;
    auto api = std::make_unique<TApi>();
    bool ok = true;
    // Casts each symbol to the member's own pointer type. ok turns false if any of them is
    // missing, and then no broker is made and FApi stays empty.
    auto resolve = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(FLibrary->resolve(name));
        ok = ok && fn;
    };
    resolve(api->BrokerInit, "enchant_broker_init");
    resolve(api->BrokerFree, "enchant_broker_free");
    resolve(api->RequestDict, "enchant_broker_request_dict");
    resolve(api->FreeDict, "enchant_broker_free_dict");
    resolve(api->DictExists, "enchant_broker_dict_exists");
    resolve(api->ListDicts, "enchant_broker_list_dicts");
    resolve(api->DictCheck, "enchant_dict_check");
    resolve(api->DictSuggest, "enchant_dict_suggest");
    resolve(api->FreeList, "enchant_dict_free_string_list");
    resolve(api->DictAdd, "enchant_dict_add");
    if (!ok)
        return false;
    FBroker = api->BrokerInit();
    if (FBroker)
        FApi = std::move(api);
    return FBroker != nullptr;
}

std::vector<std::string> TSpellChecker::Languages()
{
    std::vector<std::string> tags;
    if (!Loaded())
        return tags;
    FApi->ListDicts(
        FBroker,
        [](const char* tag, const char*, const char*, const char*, void* data) {
            static_cast<std::vector<std::string>*>(data)->emplace_back(tag);
        },
        &tags);
    // The same tag can be listed more than once. Sorting then unique leaves each tag once and in
    // order: for example en_US, de_DE, en_US gives de_DE, en_US.
    std::sort(tags.begin(), tags.end());
    tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
    return tags;
}

bool TSpellChecker::SetLanguage(const std::string& language)
{
    if (!Loaded())
        return false;
    std::string tag = language;
    // Choosing for an empty request: the system locale's name if a dictionary has it, else the
    // first tag beginning with "en" in sorted order, else the first tag of all. With the locale
    // de_DE absent and en_GB and en_US listed, en_GB is chosen.
    if (tag.empty()) {
        const std::vector<std::string> all = Languages();
        const std::string desktop = QLocale::system().name().toStdString();
        if (std::find(all.begin(), all.end(), desktop) != all.end())
            tag = desktop;
        else if (auto en = std::find_if(all.begin(), all.end(), [](const std::string& t) { return t.rfind("en", 0) == 0; });
                 en != all.end())
            tag = *en;
        else if (!all.empty())
            tag = all.front();
    }
    // The language asked for is already open, so nothing is requested again.
    if (FDict && tag == FLanguage)
        return true;
    if (tag.empty() || !FApi->DictExists(FBroker, tag.c_str()))
        return false;
    void* dict = FApi->RequestDict(FBroker, tag.c_str());
    if (!dict)
        return false;
    // The old dictionary is freed only after the new one opened, so a failed switch leaves the
    // previous language working.
    if (FDict)
        FApi->FreeDict(FBroker, FDict);
    FDict = dict;
    FLanguage = tag;
    // The cached answers came from the previous dictionary.
    FKnown.clear();
    return true;
}

bool TSpellChecker::Check(std::string_view word)
{
    // With no dictionary, or for an empty word, the answer is "correct", so nothing is marked
    // while spelling is unavailable.
    if (!FDict || word.empty())
        return true;
    const std::string key(word);
    if (auto it = FKnown.find(key); it != FKnown.end())
        return it->second;
    // Enchant's check returns 0 for a word it knows.
    const bool known = FApi->DictCheck(FDict, key.data(), ssize_t(key.size())) == 0;
    // A long session meets many words; the memory stays small.
    if (FKnown.size() > 20000)
        FKnown.clear();
    FKnown.emplace(key, known);
    return known;
}

std::vector<std::string> TSpellChecker::Suggest(std::string_view word, size_t max)
{
    std::vector<std::string> out;
    if (!FDict || word.empty())
        return out;
    size_t count = 0;
    char** list = FApi->DictSuggest(FDict, word.data(), ssize_t(word.size()), &count);
    // At most max entries are copied, and they are copied before the list is handed back to
    // Enchant through FreeList.
    for (size_t i = 0; list && i < count && out.size() < max; ++i)
        out.emplace_back(list[i]);
    if (list)
        FApi->FreeList(FDict, list);
    return out;
}

void TSpellChecker::AddToPersonal(std::string_view word)
{
    if (!FDict || word.empty())
        return;
    FApi->DictAdd(FDict, word.data(), ssize_t(word.size()));
    // The cache entry is also set to known, so Check answers true at once even when the word was
    // cached as unknown.
    FKnown[std::string(word)] = true;
}
