#pragma once

#include <string>

struct TVarInfo;

// The file player (PLAYFILE and its controls): one for the whole program. It feeds a text
// file line by line, one line a second, into the window the PLAYFILE line ran for, reading
// each line only when it is due, so a file of any size plays without being loaded.
class TPlayFile
{
public:
    // PLAYFILE: file is the rest of the line after its first word.
    static void Play(const TVarInfo& context, const std::string& file);
    static void Pause();
    static void Resume();
    static void Stop();
    static bool Playing();
    static bool Paused();
};
