#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class TNewConnection;

// "New server connection": shows and edits a TNewConnection; Connect stores it through the
// model and closes only when the model accepts the fields.
class TNewConnectionDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TNewConnectionDialog(TNewConnection& model, QWidget* parent = nullptr);

    // For tests and the screenshot script.
    QComboBox* NetworkBox() const { return FNetwork; }
    QComboBox* ServerBox() const { return FServer; }
    QPlainTextEdit* NicknameBox() const { return FNicknames; }
    QCheckBox* TLSBox() const { return FUseTLS; }
    void ConnectClicked();

private:
    void ShowFields();
    void ShowNetworks();
    void ServerTyped(const QString& text);
    void StoreFields();
    void NetworkChosen(int index);
    void ServerChosen(int index);
    void LoadClicked();
    void SaveClicked();

    TNewConnection& FModel;
    QLineEdit* FProfile;
    QComboBox* FNetwork;
    QComboBox* FServer;
    QLineEdit* FPassword;
    QCheckBox* FUseTLS;
    QPlainTextEdit* FNicknames;
    QLineEdit* FRealName;
    QLineEdit* FEmail;
    QCheckBox* FInvisible;
    QCheckBox* FServerMessages;
    QCheckBox* FWallops;
    QCheckBox* FConnectNow;
    QCheckBox* FShowOnStartup;
};
