#pragma once

#include <QDialog>
#include <QPointer>

#include <string>

class QCheckBox;
class QLineEdit;
class QSpinBox;
class TChildForm;
class TServerForm;

// The user modes we ask the server for: invisible, wallops, server notices. "OK" sends one
// MODE line with what changed and keeps the choice in the profile's "UMode" section.
class TUserModeDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TUserModeDialog(TServerForm* server, QWidget* parent = nullptr);
    // The MODE change the boxes make from the modes the server reported ("" for none).
    std::string Change() const;
    void accept() override;

private:
    QPointer<TServerForm> FServer;
    QCheckBox* FInvisible;
    QCheckBox* FWallops;
    QCheckBox* FNotices;
};

// "Channel Settings": the topic, the channel's flags, key and limit. "OK" sends the topic
// when it changed and one MODE line with the changed modes. Without operator status only the
// topic may change, and only when the channel lets everyone set it.
class TChannelSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TChannelSettingsDialog(TChildForm* channel, QWidget* parent = nullptr);
    // The MODE line's modes and parameters for what changed ("" for none).
    std::string Change() const;
    void accept() override;

private:
    QPointer<TChildForm> FChannel;
    QLineEdit* FTopic;
    std::string FTopicWas;
    struct TFlag
    {
        char Letter;
        QCheckBox* Box;
    };
    std::vector<TFlag> FFlags;
    QCheckBox* FKeyOn;
    QLineEdit* FKey;
    QCheckBox* FLimitOn;
    QSpinBox* FLimit;
};

// Opens the dialogs (modal) for a server window and for a channel window.
void ShowUserModeDialog(TServerForm* server, QWidget* parent);
void ShowChannelSettings(TChildForm* channel, QWidget* parent);
