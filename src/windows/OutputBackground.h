#pragma once

#include <string>

class TTextScroller;

// The picture behind a window's output and the "Background" menu of the window's system
// menu. The profile keeps the picture and its style under "Layout" with the window kind's
// prefix: "ServerBGImage"/"ServerBGStyle", "ChannelBGImage"/"ChannelBGStyle"; the style is
// 0 none, 1 stretched, 2 tiled.
class TOutputBackground
{
public:
    // profile is the window's profile path, read at each use (a server window may change it).
    TOutputBackground(TTextScroller& output, const std::string& profile, const std::string& prefix);

    // At creation: a picture that exists is shown when its stored style is above 0.
    void Load();
    // "Select image...": asks for a picture, shows it stretched and stores both.
    bool SelectImage();
    // "Tile", "Stretch": the style, stored.
    void SetStyle(int style);
    // "None": no picture; the stored picture is forgotten.
    void None();
    // "Use wallpaper": the main window's picture (relative to the program folder), tiled;
    // nothing is stored.
    void UseWallpaper(const std::string& file);

    // The ticked item of the menu: 0 none, 1 stretched, 2 tiled.
    int Style() const;

private:
    TTextScroller& FOutput;
    const std::string& FProfile;
    std::string FImageKey;
    std::string FStyleKey;
};
