#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

// The user tool bar, "toolbar.irc" in the program folder: whether the built-in buttons are
// used, and the user buttons with caption, hint, image and the name of the menu item each
// one performs.

struct TUserButton
{
    std::string Caption;
    std::string Hint;
    int Image = -1;      // -1: no image
    std::string Command; // the name of a main-window menu item
};

// The names of the first eleven tool-bar images.
extern const std::array<const char*, 11> ToolbarImageNames;

std::string ToolbarFile();
// "toolbar"/"default" is "1" or missing.
bool ToolbarUsesDefault();
// The user buttons in order ("tool1" ... "tool" + "toolcount").
std::vector<TUserButton> ReadUserButtons();
// An "icon" value: one of the names, a decimal index, or -1 for anything else.
int ToolbarImageIndex(std::string_view icon);
// The "icon" value stored for an image: its name for 0-10, the decimal index above.
std::string ToolbarImageText(int image);
// Appends a button to the file and switches the file to the user buttons.
void AddUserButton(const TUserButton& button);
// Back to the built-in buttons: the "toolbar" section becomes just "default" = 1.
void ResetToolbarToDefault();
