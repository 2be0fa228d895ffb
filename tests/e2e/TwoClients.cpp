/*
 * Helpers for two-client tests: random payload bytes, whole-file reads, and TTwoClients::Start,
 * which starts the server, writes both profiles and launch files, and waits until both clients are
 * logged in.
 */
#include "TwoClients.h"

#include <QFile>
#include <QRandomGenerator>

std::string RandomBytes(size_t n)
{
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; i += 4) {
        const quint32 v = QRandomGenerator::global()->generate();
        // Each 32-bit value fills four bytes, lowest byte first. For n = 6 the second value
        // supplies only two bytes; n = 0 gives an empty string.
        for (size_t j = 0; j < 4 && i + j < n; ++j)
            bytes[i + j] = static_cast<char>(v >> (8 * j));
    }
    return bytes;
}

std::string ReadWholeFile(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    // An empty file returns "", unlike a file that cannot be opened.
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<missing>");
}

bool TTwoClients::Start(const std::string& extraProfile)
{
    if (!Server.Start())
        return false;
    const std::string common =
        "[DCC]\nLookupMethod=2\nIP=127.0.0.1\nAutoAcceptFile=1\nAutoAcceptChat=1\n" + extraProfile;
    Alice.WriteFile("default.npf", "[Main]\nNick1=alice\nNick2=alice_\n" + common);
    Bob.WriteFile("default.npf", "[Main]\nNick1=bob\nNick2=bob_\n" + common);
    const std::string launch = "SERVER=" + Server.Host() + "\nPORT=" + std::to_string(Server.Port()) + "\n";
    Alice.WriteFile("go.nil", launch);
    Bob.WriteFile("go.nil", launch);
    // Short-circuits on the first failure, and waits for the logins only after both clients have
    // started.
    return Alice.Start({Alice.Home() + "go.nil"}) && Bob.Start({Bob.Home() + "go.nil"}) &&
           Alice.WaitFor("You are now logged on as alice") && Bob.WaitFor("You are now logged on as bob");
}
