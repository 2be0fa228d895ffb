#pragma once

#include <QObject>

#include <string>
#include <vector>

class TChildForm;

// One operator button: a caption, whether only channel operators may use it, and the command
// it runs ("#" the channel, $1 the selected nicks).
struct TOpsButton
{
    std::string Caption;
    bool OpsOnly = false;
    std::string Command;

    // "@caption" -> operators-only "caption".
    static TOpsButton Make(const std::string& captionText, const std::string& command);
    // How the profile stores it: "@" (operators only) + caption + ":" + command.
    std::string Stored() const;
    bool operator==(const TOpsButton&) const = default;
};

// The buttons when a profile has none of its own; the ban button bans by banMode.
std::vector<TOpsButton> DefaultOpsButtons(int banMode);
// The "OpsPanel" section of a profile, or the defaults when it holds no "Count".
std::vector<TOpsButton> ReadOpsButtons(const std::string& profile, int banMode);
// Replaces the section with the buttons; false when the profile could not be written.
bool WriteOpsButtons(const std::string& profile, const std::vector<TOpsButton>& buttons);

// The operator buttons below a channel window's nick list: built from the window's profile
// when made, edited from the panel's menu, run on the selected nicks. Edits are stored at
// once; a window whose buttons were edited writes them again when it closes, so the set
// closed last wins, while a window that was never edited never overwrites another's edits.
class TOpsPanel : public QObject
{
    Q_OBJECT
public:
    // The panel of a window, made on first use (a child of the window, gone with it).
    static TOpsPanel* Of(TChildForm* window);
    ~TOpsPanel() override;

    int Count() const { return int(FButtons.size()); }
    const TOpsButton& Button(int index) const { return FButtons[size_t(index)]; }
    const std::vector<TOpsButton>& Buttons() const { return FButtons; }

    int AddButton(const std::string& captionText, const std::string& command);
    void EditButton(int index, const std::string& captionText, const std::string& command);
    void DeleteButton(int index);

    // Whether the operators-only buttons are shown (the user is owner, operator or half-op).
    bool OperatorView() const;
    // Whether the panel is shown at all ([Misc] OpsPanel, or the user has a status).
    bool PanelVisible() const;

    // A click: operators-only buttons need operator or owner status; otherwise the command
    // runs with the selected nicks as its parameters in this window.
    void Click(int index);

Q_SIGNALS:
    // The buttons or the user's status changed: the view rebuilds or shows and hides.
    void Changed();

private:
    explicit TOpsPanel(TChildForm* window);
    void Store();
    TChildForm* FWindow;
    std::string FProfile;
    std::vector<TOpsButton> FButtons;
    bool FEdited = false;
};
