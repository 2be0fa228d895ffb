/*
 * Builds one string of raw IRC lines, each ending in CRLF, for benchmarks to feed to a client. The
 * line index `i` chooses each line's kind through `i % 20`: ten plain messages, two with bold and
 * colour codes, two with links, two actions, then a join, part, nick and quit driven by a queue of
 * guest nicks. With `tagged` set, even lines get an IRCv3 tag prefix computed from `i`. A closing
 * PING line follows the last generated line.
 */
#pragma once

#include <cstdio>
#include <deque>
#include <string>

// Channel traffic as a server sends it: talk with bold and colour codes, links (some seen
// before, most new), actions, and a stream of guests joining, parting, changing nick and quitting.
// Tagged, every other line carries a server time and a message id, as IRCv3 servers send them.
inline std::string FloodBurst(int lines, bool tagged = false)
{
    static const char* const talkers[] = {"ann", "bob", "cyd", "dee", "eve", "fay", "gus", "hal"};
    static const char* const words[] = {"the", "build", "is", "green", "again", "anyone", "seen", "this",
                                        "release", "works", "for", "me", "now", "thanks", "question", "about"};
    std::string burst;
    // Assumes about 90 bytes per line plus room for the closing PING; this only sizes the buffer,
    // and longer lines still grow it.
    burst.reserve(size_t(lines) * 90 + 32);
    std::deque<std::string> guests;
    int nextGuest = 0;
    // Nine words picked by `(i*7 + w*3) % 16`; for `i = 1` the text starts "this for", from
    // `words[7]` and `words[10]`.
    const auto talk = [&](int i) {
        std::string text;
        for (int w = 0; w < 9; ++w) {
            if (w)
                text += ' ';
            text += words[(i * 7 + w * 3) % 16];
        }
        return text;
    };
    for (int i = 0; i < lines; ++i) {
        if (tagged && i % 2 == 0) {
            char tags[80];
            // Treats `i` as milliseconds: `i = 61002` gives `time=...T00:01:01.002Z;msgid=m61002`.
            std::snprintf(tags, sizeof tags, "@time=2026-12-13T%02d:%02d:%02d.%03dZ;msgid=m%d ", i / 3600000 % 24,
                          i / 60000 % 60, i / 1000 % 60, i % 1000, i);
            burst += tags;
        }
        const std::string nick = talkers[i % 8];
        // The host number follows the talker index, so each nick always carries the same prefix.
        const std::string from = ":" + nick + "!" + nick + "@host" + std::to_string(i % 8) + ".example.net ";
        switch (i % 20) {
        case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9:
            burst += from + "PRIVMSG #flood :" + talk(i) + " " + std::to_string(i) + "\r\n";
            break;
        case 10: case 11:
            burst += from + "PRIVMSG #flood :\x02" + talk(i) + "\x02 and \x03" "4,1colour\x03 " + std::to_string(i) + "\r\n";
            break;
        case 12:
            burst += from + "PRIVMSG #flood :\x1f" "see\x1f https://example.org/wiki/page" + std::to_string(i % 50) +
                     " for that\r\n";
            break;
        case 13:
            burst += from + "PRIVMSG #flood :new post at https://news.example.com/a/" + std::to_string(i) +
                     "?ref=chat and www.example.net/x" + std::to_string(i) + "\r\n";
            break;
        case 14: case 15:
            burst += from + "PRIVMSG #flood :\x01" "ACTION " + talk(i) + "\x01\r\n";
            break;
        case 16:
            // Joins push a new nick at the back, while part, nick and quit act on the oldest guest
            // at the front.
            guests.push_back("guest" + std::to_string(nextGuest++));
            burst += ":" + guests.back() + "!g@visitor.example.org JOIN :#flood\r\n";
            break;
        case 17:
            // Cases 17 to 19 write nothing while no guest is queued, so the burst can hold fewer
            // lines than `lines`.
            if (!guests.empty()) {
                burst += ":" + guests.front() + "!g@visitor.example.org PART #flood :bye now\r\n";
                guests.pop_front();
            }
            break;
        case 18:
            if (!guests.empty()) {
                // Renamed nicks draw from the same counter as new guests, so no two names repeat.
                const std::string renamed = "away" + std::to_string(nextGuest++);
                burst += ":" + guests.front() + "!g@visitor.example.org NICK :" + renamed + "\r\n";
                guests.pop_front();
                guests.push_back(renamed);
            }
            break;
        default:
            if (!guests.empty()) {
                burst += ":" + guests.front() + "!g@visitor.example.org QUIT :Quit: leaving\r\n";
                guests.pop_front();
            }
            break;
        }
    }
    burst += "PING :floodend\r\n";
    return burst;
}

