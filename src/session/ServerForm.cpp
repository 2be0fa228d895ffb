#include "session/ServerForm.h"

#include "app/MainForm.h"
#include "settings/ColourScheme.h"

TServerForm::TServerForm(TMainForm* mainForm, const std::string& profile)
    : TNimbalForm(mainForm, tkServer, this, mainForm), Profile(profile), Settings(this)
{
    Settings.Load(Profile);
    Settings.OnStatus = [this](const std::string& text) { ShowStatus(text); };
}

TServerForm::~TServerForm()
{
    // Child windows go first, while their server is still whole.
    for (TNimbalForm* child : ChildWindows())
        delete child;
    if (!Profile.empty())
        Settings.Save(Profile);
}

void TServerForm::Close()
{
    for (TNimbalForm* child : ChildWindows())
        child->Close();
    TNimbalForm::Close();
}

void TServerForm::Configure(const TServerSetup& setup)
{
    Connection = setup;
    if (!Connection.Channel.empty())
        Connection.ConnectNow = true;
    WindowName = Connection.Network;
    SetCaption(Connection.Network);
}

void TServerForm::Connect()
{
    ConnState = csConnecting;
    Q_EMIT ConnectRequested();
}

void TServerForm::Disconnect()
{
    if (ConnState == csIdle)
        return;
    SendLine("QUIT :" + Settings.QuitMsg);
    ConnState = csIdle;
}

void TServerForm::ExecuteInActiveWindow(const std::string& line)
{
    Q_EMIT CommandRequested(QString::fromStdString(line));
}

void TServerForm::SendLine(const std::string& line)
{
    Q_EMIT LineSent(QString::fromStdString(line));
}

void TServerForm::SetAway(const std::string& text)
{
    SendLine("AWAY :" + text);
}

std::vector<TNimbalForm*> TServerForm::ChildWindows() const
{
    std::vector<TNimbalForm*> children;
    for (QObject* o : QObject::children())
        if (auto* form = qobject_cast<TNimbalForm*>(o))
            children.push_back(form);
    return children;
}

void TServerForm::ShowStatus(const std::string& text)
{
    Output.AddBmp(12, ColourOf(clStatus), text);
}

void TServerForm::ShowError(const std::string& text)
{
    Output.AddBmp(13, ColourOf(clError), text);
    Output.AddFg(ColourOf(clOutputFg), "-");
}
