#include "session/StartupFiles.h"

#include <gtest/gtest.h>

TEST(LaunchLink, IrcAndIrcsLinksGiveServerPortChannelAndTls)
{
    // Each row pairs a link with the fields expected back. A bare channel name gains '#', %23
    // reads as '#', and text after ',' or '?' is dropped. An empty Port means none was given,
    // except that an ircs link without a port expects 6697.
    struct TCase
    {
        const char* Link;
        const char* Server;
        const char* Port;
        const char* Channel;
        bool Tls;
    } cases[] = {
        {"irc://127.0.0.1:6668/#chan", "127.0.0.1", "6668", "#chan", false},
        {"irc://irc.example.net/nimbal", "irc.example.net", "", "#nimbal", false},
        {"irc://irc.example.net/%23nimbal", "irc.example.net", "", "#nimbal", false},
        {"irc://irc.example.net/&local,needpass", "irc.example.net", "", "&local", false},
        {"IRCS://irc.example.net/", "irc.example.net", "6697", "", true},
        {"ircs://irc.example.net:7000/#a?key=x", "irc.example.net", "7000", "#a", true},
        {"irc://[::1]:6667/#six", "::1", "6667", "#six", false},
        {"irc://irc.example.net", "irc.example.net", "", "", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Link);
        const std::optional<TLaunchFile> launch = ReadLaunchLink(c.Link);
        ASSERT_TRUE(launch);
        EXPECT_EQ(launch->Server, c.Server);
        EXPECT_EQ(launch->Port, c.Port);
        EXPECT_EQ(launch->Channel, c.Channel);
        EXPECT_EQ(launch->Tls, c.Tls);
    }
}

TEST(LaunchLink, AnythingElseIsNoLink)
{
    // Empty text, a file name or path, another scheme, a link with no host and a port above 65535
    // must each give no value.
    for (const char* text : {"", "go.nil", "/home/ann/go.nil", "http://example.net/#chan", "irc://", "irc:///#chan",
                             "irc://host:99999/#chan"})
        EXPECT_FALSE(ReadLaunchLink(text)) << text;
}
