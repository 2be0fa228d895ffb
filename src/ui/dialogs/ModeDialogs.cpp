/*
 * Two modal dialogs that turn checkbox and field edits into IRC MODE and TOPIC lines. Each dialog
 * fills its boxes from its form when it is built. Change() later compares the boxes with the
 * form's mode data as it stands at that moment and uses AddMode to emit only the letters that
 * differ, grouped by sign. accept() sends the lines through the server form, then closes. The
 * user-mode dialog also writes its three choices to the profile's ini file. Both dialogs hold the
 * form through QPointer, so Change returns "" and accept only closes once the form is gone.
 */
#include "ui/dialogs/ModeDialogs.h"

#include "session/ServerForm.h"
#include "settings/Ini.h"
#include "settings/IniFile.h"
#include "windows/ChildForm.h"

#include "ui/dialogs/DialogButtons.h"
#include "ui/dialogs/FormattingKeys.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Appends "+x" or "-x" to a mode text, starting a new sign only when it changes.
void AddMode(std::string& modes, char& sign, bool on, char letter)
{
    // Callers start with sign 0, which matches neither '+' nor '-', so the first letter always
    // gets a sign. For example, i on, w off and s off give "+i-ws".
    const char wanted = on ? '+' : '-';
    if (sign != wanted) {
        modes += wanted;
        sign = wanted;
    }
    modes += letter;
}

} // namespace

TUserModeDialog::TUserModeDialog(TServerForm* server, QWidget* parent) : QDialog(parent), FServer(server)
{
    setObjectName(QStringLiteral("UserModeDialog"));
    setWindowTitle(QStringLiteral("User modes"));
    // A letter anywhere in the reported UserModes string counts as set.
    const std::string& modes = server->UserModes;
    auto box = [&](const char* name, const QString& text, char letter) {
        auto* b = new QCheckBox(text, this);
        b->setObjectName(QLatin1String(name));
        b->setChecked(modes.find(letter) != std::string::npos);
        return b;
    };
    FInvisible = box("cbInvisible", QStringLiteral("Invisible (+i)"), 'i');
    FWallops = box("cbWallops", QStringLiteral("Receive wallops (+w)"), 'w');
    FNotices = box("cbServerNotices", QStringLiteral("Receive server notices (+s)"), 's');
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromStdString("Your modes on " + server->NetworkName + ":"), this));
    for (QCheckBox* b : {FInvisible, FWallops, FNotices})
        layout->addWidget(b);
    layout->addWidget(OkCancelButtons(this));
}

std::string TUserModeDialog::Change() const
{
    if (!FServer)
        return {};
    // The comparison uses UserModes as it is now, not as it was when the boxes were filled. If the
    // server reports new modes while the dialog is open, only the differences from that newer
    // string are sent.
    const std::string& modes = FServer->UserModes;
    std::string change;
    char sign = 0;
    for (const auto& [box, letter] : {std::pair{FInvisible, 'i'}, std::pair{FWallops, 'w'}, std::pair{FNotices, 's'}})
        if (box->isChecked() != (modes.find(letter) != std::string::npos))
            AddMode(change, sign, box->isChecked(), letter);
    return change;
}

void TUserModeDialog::accept()
{
    if (FServer) {
        // The MODE line is sent only when something differs. The ini values are written either
        // way, so the stored choice always matches the boxes.
        const std::string change = Change();
        if (!change.empty())
            FServer->SendLine("MODE " + FServer->MyNick() + " " + change);
        TIniFile ini = IniOpen(FServer->Profile);
        ini.WriteBool("UMode", "I", FInvisible->isChecked());
        ini.WriteBool("UMode", "W", FWallops->isChecked());
        ini.WriteBool("UMode", "S", FNotices->isChecked());
        IniCommit(ini);
    }
    QDialog::accept();
}

TChannelSettingsDialog::TChannelSettingsDialog(TChildForm* channel, QWidget* parent)
    : QDialog(parent), FChannel(channel), FTopicWas(channel->Topic)
{
    setObjectName(QStringLiteral("ChannelSettings"));
    setWindowTitle(QStringLiteral("Channel Settings"));
    // Halfops and owners count as operators here, so they get every mode box as well.
    const bool op = channel->IsOp || channel->IsOwner || channel->IsHalfop;
    const std::string& flags = channel->ChannelFlags;

    FTopic = new QLineEdit(QString::fromStdString(channel->Topic), this);
    FTopic->setObjectName(QStringLiteral("edTopic"));
    AcceptFormattingKeys(FTopic);
    // The topic is editable by operators, and by anyone when the channel's flags lack 't'.
    FTopic->setEnabled(op || flags.find('t') == std::string::npos);

    auto* modes = new QGroupBox(QStringLiteral("Modes"), this);
    auto* grid = new QFormLayout(modes);
    for (const auto& [letter, text] : {std::pair{'t', "Only operators set the topic (+t)"},
                                      std::pair{'n', "No messages from outside (+n)"},
                                      std::pair{'i', "Invite only (+i)"}, std::pair{'m', "Moderated (+m)"},
                                      std::pair{'p', "Private (+p)"}, std::pair{'s', "Secret (+s)"}}) {
        auto* box = new QCheckBox(QString::fromUtf8(text), modes);
        box->setObjectName(QStringLiteral("cbMode") + QLatin1Char(letter));
        box->setChecked(flags.find(letter) != std::string::npos);
        box->setEnabled(op);
        grid->addRow(box);
        // Change walks FFlags in this order, so changed letters always appear as t, n, i, m, p, s
        // within the MODE text.
        FFlags.push_back({letter, box});
    }
    FKeyOn = new QCheckBox(QStringLiteral("Key (+k):"), modes);
    FKeyOn->setObjectName(QStringLiteral("cbKey"));
    FKeyOn->setChecked(!channel->Key.empty());
    FKey = new QLineEdit(QString::fromStdString(channel->Key), modes);
    FKey->setObjectName(QStringLiteral("edKey"));
    FLimitOn = new QCheckBox(QStringLiteral("Limit (+l):"), modes);
    FLimitOn->setObjectName(QStringLiteral("cbLimit"));
    FLimitOn->setChecked(channel->Limit > 0);
    FLimit = new QSpinBox(modes);
    FLimit->setObjectName(QStringLiteral("seLimit"));
    FLimit->setRange(1, 1000000);
    // With no limit set, the spin box starts at 50 so that ticking the box gives a usable number.
    // Its range starts at 1, so a limit is removed by unticking the box, never by setting 0.
    FLimit->setValue(channel->Limit > 0 ? channel->Limit : 50);
    for (QWidget* w : {static_cast<QWidget*>(FKeyOn), static_cast<QWidget*>(FKey), static_cast<QWidget*>(FLimitOn),
                       static_cast<QWidget*>(FLimit)})
        w->setEnabled(op);
    grid->addRow(FKeyOn, FKey);
    grid->addRow(FLimitOn, FLimit);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QFormLayout;
    top->addRow(QStringLiteral("Topic:"), FTopic);
    layout->addWidget(new QLabel(QString::fromStdString(channel->WindowName), this));
    layout->addLayout(top);
    layout->addWidget(modes);
    layout->addWidget(OkCancelButtons(this));
    resize(460, sizeHint().height());
}

// Example: the channel has flags "nt", key "old" and no limit. The user unticks n, types key "new"
// and sets limit 20. Tracing the code gives "-n", then "-nk" with parameter old, then "-nk+k" with
// new, then "-nk+kl" with 20. The result is "-nk+kl old new 20".
std::string TChannelSettingsDialog::Change() const
{
    if (!FChannel)
        return {};
    const std::string& flags = FChannel->ChannelFlags;
    std::string change, parameters;
    char sign = 0;
    for (const TFlag& flag : FFlags)
        if (flag.Box->isChecked() != (flags.find(flag.Letter) != std::string::npos))
            AddMode(change, sign, flag.Box->isChecked(), flag.Letter);
    const std::string key = FKey->text().trimmed().toStdString();
    // A ticked key box with a blank key (after trimming) counts as no key, so an existing key
    // would be taken off.
    const bool keyOn = FKeyOn->isChecked() && !key.empty();
    if (!FChannel->Key.empty() && (!keyOn || key != FChannel->Key)) {
        // A key is taken off with the key itself.
        AddMode(change, sign, false, 'k');
        parameters += " " + FChannel->Key;
    }
    if (keyOn && key != FChannel->Key) {
        AddMode(change, sign, true, 'k');
        parameters += " " + key;
    }
    // An unticked limit means 0. Removing a limit adds "-l" with no parameter, while setting one
    // adds the number.
    const int limit = FLimitOn->isChecked() ? FLimit->value() : 0;
    if (limit != FChannel->Limit) {
        AddMode(change, sign, limit > 0, 'l');
        if (limit > 0)
            parameters += " " + std::to_string(limit);
    }
    // Parameters are added only for changed k and l letters, so they never appear without a mode
    // letter.
    return change.empty() ? change : change + parameters;
}

void TChannelSettingsDialog::accept()
{
    if (FChannel) {
        // Without a server window nothing is sent, but the dialog still closes.
        TServerForm* server = FChannel->ServerWindow();
        const std::string topic = FTopic->text().toStdString();
        // The topic is compared with FTopicWas, captured when the dialog opened, not with the
        // channel's topic now. The ':' lets the topic keep its spaces.
        if (server && FTopic->isEnabled() && topic != FTopicWas)
            server->SendLine("TOPIC " + FChannel->WindowName + " :" + topic);
        const std::string change = Change();
        if (server && !change.empty())
            server->SendLine("MODE " + FChannel->WindowName + " " + change);
    }
    QDialog::accept();
}

void ShowUserModeDialog(TServerForm* server, QWidget* parent)
{
    if (!server)
        return;
    // The dialogs live on the stack, so each exec() blocks until it closes and the dialog is
    // destroyed on return.
    TUserModeDialog dialog(server, parent);
    dialog.exec();
}

void ShowChannelSettings(TChildForm* channel, QWidget* parent)
{
    // Windows that are not channels are ignored silently.
    if (!channel || channel->Kind() != TChildForm::ckChannel)
        return;
    TChannelSettingsDialog dialog(channel, parent);
    dialog.exec();
}
