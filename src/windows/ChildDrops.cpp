// Files dropped on a channel or query window are offered to the nick in focus.
#include "windows/ChildForm.h"

#include "windows/NickList.h"
#include "windows/ServerLink.h"

#include <QFileInfo>

void TChildForm::FilesDropped(const std::vector<std::string>& files)
{
    if (!FLink)
        return;
    std::string nick;
    if (FKindValue == ckQuery) {
        nick = WindowName;
    } else if (NickList) {
        // One nick at most selected, and one in focus: that is who gets the files.
        if (NickList->SelectedNicks().size() > 1 || NickList->CurrentRow() < 0)
            return;
        nick = NickList->Entry(NickList->CurrentRow()).Nick;
    }
    if (nick.empty())
        return;
    // Not evaluated: the names are text (a file received over DCC bears a name someone else chose).
    for (const std::string& file : files)
        if (QFileInfo(QString::fromStdString(file)).isFile())
            FLink->Runner->ExecuteLine(WindowName, "/dcc send " + nick + " " + file, false);
}
