#include "app/UrlCatcher.h"
#include "settings/Ini.h"
#include "support/TempHome.h"

#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

using Urls = std::vector<std::string>;

std::string Url(size_t i)
{
    return "https://example.org/page" + std::to_string(i);
}

Urls OnDisk(const TTempHome& home)
{
    return IniOpen(home.File("urls.ini")).ReadList("URLs");
}

// Files of the process may not grow beyond a few bytes while it lives, as on a full disk.
struct TFileSizeLimit
{
    explicit TFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &FOld);
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = FOld;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }
    rlimit FOld{};
    void (*FOldHandler)(int) = nullptr;
};

} // namespace

TEST(UrlCatcher, KeepsTheNewestAddressesOnceAndWritesThemLaterAndAtTheEnd)
{
    TTempHome home;
    home.Write("urls.ini", "[URLs]\r\nCount=2\r\n1=" + Url(0) + "\r\n2=" + Url(1) + "\r\n");
    Urls expected;
    {
        TUrlCatcher catcher;
        for (size_t i = 0; i < TUrlCatcher::MaxUrls + 10; ++i) {
            catcher.Add(Url(i));
            catcher.Add(Url(i / 2)); // seen before: stays where it was
        }
        for (size_t i = 10; i < TUrlCatcher::MaxUrls + 10; ++i)
            expected.push_back(Url(i));
        EXPECT_EQ(catcher.Urls(), expected);
        // Nothing is written while the links come in...
        EXPECT_EQ(OnDisk(home), (Urls{Url(0), Url(1)}));
        // ...but a few seconds later, all at once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return OnDisk(home) == expected; }, 30000));
        EXPECT_FALSE(catcher.WritePending());

        // Another instance adds to the file meanwhile; its address is kept.
        IniWrite(home.File("urls.ini"), "URLs", "Count", std::to_string(TUrlCatcher::MaxUrls + 1));
        IniWrite(home.File("urls.ini"), "URLs", std::to_string(TUrlCatcher::MaxUrls + 1), "www.other.example");
        catcher.Add("www.last.example");
        expected.erase(expected.begin(), expected.begin() + 2);
        expected.push_back("www.other.example");
        expected.push_back("www.last.example");
        // The catcher ends before its timer runs: what it caught is written then.
        EXPECT_TRUE(catcher.WritePending());
    }
    EXPECT_EQ(OnDisk(home), expected);

    // A flood of new links between two writes: the file gets the newest ones, in order.
    {
        TUrlCatcher catcher;
        for (size_t i = 0; i < 5 * TUrlCatcher::MaxUrls; ++i)
            catcher.Add(Url(100000 + i));
    }
    expected.clear();
    for (size_t i = 4 * TUrlCatcher::MaxUrls; i < 5 * TUrlCatcher::MaxUrls; ++i)
        expected.push_back(Url(100000 + i));
    EXPECT_EQ(OnDisk(home), expected);
}

TEST(UrlCatcher, AFailedWriteKeepsTheOldFileAndIsTriedAgain)
{
    TTempHome home;
    std::string old = "[URLs]\r\nCount=40\r\n";
    for (size_t i = 0; i < 40; ++i)
        old += std::to_string(i + 1) + "=" + Url(i) + "\r\n";
    home.Write("urls.ini", old);
    TUrlCatcher catcher;
    catcher.Add("www.new.example");
    {
        TFileSizeLimit full(64);
        EXPECT_FALSE(catcher.Flush());
    }
    EXPECT_EQ(home.Read("urls.ini"), old);
    EXPECT_TRUE(catcher.WritePending());
    EXPECT_TRUE(catcher.Flush());
    EXPECT_EQ(OnDisk(home).size(), 41u);
    EXPECT_EQ(OnDisk(home).back(), "www.new.example");
}
