/*
 * Pushes a changed profile out to the open windows. Each server window whose profile is the same
 * file reloads its settings and sets up its own output and its children's outputs again. When the
 * profile is the active one, colours, layout and the program font follow as well. ProfileChanged
 * is emitted last in every case.
 */
#include "app/ProfileChanges.h"

#include "app/MainForm.h"
#include "session/ServerForm.h"
#include "settings/ColourScheme.h"
#include "settings/DataFolders.h"
#include "settings/FontSetting.h"
#include "windows/ChildForm.h"
#include "windows/OutputSetup.h"

#include <QFileInfo>

bool SameProfile(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    const QFileInfo x(QString::fromStdString(a)), y(QString::fromStdString(b));
    // Equal absolute paths need no file on disk; canonical paths, which resolve links, are
    // compared only when both exist, since canonicalFilePath is empty for a missing file.
    return x.absoluteFilePath() == y.absoluteFilePath() ||
           (x.exists() && y.exists() && x.canonicalFilePath() == y.canonicalFilePath());
}

void ApplyProfileChanges(TMainForm& main, const std::string& profile)
{
    for (TServerForm* server : main.ServerWindows()) {
        if (!SameProfile(server->Profile, profile))
            continue;
        server->Settings.Load(server->Profile);
        ConfigureOutput(server->Output, server->Profile, server->Settings, "Status", &main);
        for (TNimbalForm* window : server->ChildWindows()) {
            auto* child = qobject_cast<TChildForm*>(window);
            if (!child)
                continue;
            // Channel and DCC chat windows read their own settings prefix; every other kind of
            // child window uses the Query one.
            const char* prefix = child->Kind() == TChildForm::ckChannel   ? "Channel"
                                 : child->Kind() == TChildForm::ckDCCChat ? "DCC"
                                                                          : "Query";
            ConfigureOutput(child->Output, server->Profile, server->Settings, prefix, &main);
        }
    }
    if (SameProfile(profile, ActiveProfile())) {
        TColourScheme::Instance().LoadFrom(profile);
        main.ReadProfileLayout();
        // No stored program font: back to the desktop's.
        const TApplicationFont font = ReadApplicationFont(profile).value_or(TApplicationFont{"", 0, 0});
        Q_EMIT main.ApplicationFontRequested(QString::fromStdString(font.Face), font.Size, font.Colour);
    }
    Q_EMIT main.ProfileChanged(QString::fromStdString(profile));
}
