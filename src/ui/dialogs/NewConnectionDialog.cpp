/*
 * A form over a TNewConnection model. ShowFields copies the model into the widgets and StoreFields
 * copies them back; the model does the network and server lookups, profile loading and saving, and
 * the connect itself. Choosing a network fills the server list and picks its server. Choosing or
 * typing a server sets the TLS box from the port and lets the model bring the network list in line
 * with the host. Connect stores the fields first and closes the dialog only when the model's
 * Connect succeeds; otherwise it shows the model's error and stays open. The model is held by
 * reference and must outlive the dialog.
 */
#include "ui/dialogs/NewConnectionDialog.h"

#include "platform/Dialogs.h"
#include "session/NewConnection.h"
#include "settings/ServerList.h"
#include "ui/platform/Icons.h"
#include "ui/dialogs/FormattingKeys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Ports that, by convention, speak TLS.
bool IsTLSPort(int port)
{
    return port == 6697 || port == 9999;
}

} // namespace

TNewConnectionDialog::TNewConnectionDialog(TNewConnection& model, QWidget* parent) : QDialog(parent), FModel(model)
{
    setWindowTitle(QStringLiteral("New server connection"));
    setWindowIcon(NimbalIcon(icLogin));

    FProfile = new QLineEdit(this);
    // The profile name changes only through Load and Save, which redraw it from the model.
    FProfile->setReadOnly(true);
    auto* load = new QPushButton(QStringLiteral("Load..."), this);
    auto* save = new QPushButton(QStringLiteral("Save..."), this);
    // Turning off auto-default means focusing Load or Save never makes it the button Enter
    // presses; Connect, set as default below, stays the one.
    load->setAutoDefault(false);
    save->setAutoDefault(false);
    auto* profileRow = new QHBoxLayout;
    profileRow->addWidget(FProfile, 1);
    profileRow->addWidget(load);
    profileRow->addWidget(save);

    FNetwork = new QComboBox(this);
    FServer = new QComboBox(this);
    FServer->setEditable(true);
    // Typed text is never added as a list entry, so the list always holds the model's servers
    // only.
    FServer->setInsertPolicy(QComboBox::NoInsert);
    FServer->lineEdit()->setPlaceholderText(QStringLiteral("host:port"));
    FUseTLS = new QCheckBox(QStringLiteral("Use TLS"), this);
    FUseTLS->setToolTip(QStringLiteral("Encrypt the connection (most networks offer TLS on port 6697)"));
    FPassword = new QLineEdit(this);
    FPassword->setEchoMode(QLineEdit::Password);
    FPassword->setPlaceholderText(QStringLiteral("for a bouncer: user/network:password"));
    auto* serverBox = new QGroupBox(QStringLiteral("Server"), this);
    auto* serverForm = new QFormLayout(serverBox);
    serverForm->addRow(QStringLiteral("&Network:"), FNetwork);
    serverForm->addRow(QStringLiteral("&Server:"), FServer);
    serverForm->addRow(QString(), FUseTLS);
    serverForm->addRow(QStringLiteral("&Password:"), FPassword);

    FNicknames = new QPlainTextEdit(this);
    FNicknames->setTabChangesFocus(true);
    FNicknames->setToolTip(QStringLiteral("One nickname per line, tried in this order"));
    // Sized to show four lines of the current font plus 12 pixels of frame.
    FNicknames->setFixedHeight(FNicknames->fontMetrics().lineSpacing() * 4 + 12);
    FRealName = new QLineEdit(this);
    AcceptFormattingKeys(FRealName);
    FEmail = new QLineEdit(this);
    FEmail->setToolTip(QStringLiteral("The user name the server shows in your address (user@host)"));
    auto* identityBox = new QGroupBox(QStringLiteral("Identity"), this);
    auto* identityForm = new QFormLayout(identityBox);
    identityForm->addRow(QStringLiteral("N&icknames:"), FNicknames);
    identityForm->addRow(QStringLiteral("&Real name:"), FRealName);
    identityForm->addRow(QStringLiteral("&User name:"), FEmail);

    FInvisible = new QCheckBox(QStringLiteral("Invisible (+i)"), this);
    FServerMessages = new QCheckBox(QStringLiteral("Server Messages (+s)"), this);
    FWallops = new QCheckBox(QStringLiteral("Wallops (+w)"), this);
    auto* modesBox = new QGroupBox(QStringLiteral("User modes"), this);
    auto* modesRow = new QHBoxLayout(modesBox);
    modesRow->addWidget(FInvisible);
    modesRow->addWidget(FServerMessages);
    modesRow->addWidget(FWallops);
    modesRow->addStretch();

    FConnectNow = new QCheckBox(QStringLiteral("Connect immediately"), this);
    FShowOnStartup = new QCheckBox(QStringLiteral("Show this dialog on startup"), this);

    auto* buttons = new QDialogButtonBox(this);
    // The AcceptRole only makes the box emit accepted. That signal goes to ConnectClicked rather
    // than accept(), so the dialog closes only after the model agrees.
    QPushButton* connectButton = buttons->addButton(QStringLiteral("Connect"), QDialogButtonBox::AcceptRole);
    connectButton->setDefault(true);
    connectButton->setObjectName(QStringLiteral("btnConnect"));
    buttons->addButton(QDialogButtonBox::Cancel);

    auto* groups = new QHBoxLayout;
    groups->addWidget(serverBox, 1);
    groups->addWidget(identityBox, 1);
    auto* options = new QHBoxLayout;
    options->addWidget(FConnectNow);
    options->addWidget(FShowOnStartup);
    options->addStretch();
    auto* layout = new QVBoxLayout(this);
    auto* profileForm = new QFormLayout;
    profileForm->addRow(QStringLiteral("Profile:"), profileRow);
    layout->addLayout(profileForm);
    layout->addLayout(groups);
    layout->addWidget(modesBox);
    layout->addLayout(options);
    layout->addWidget(buttons);

    connect(load, &QPushButton::clicked, this, &TNewConnectionDialog::LoadClicked);
    connect(save, &QPushButton::clicked, this, &TNewConnectionDialog::SaveClicked);
    // activated fires only on user choices, not when the code sets an index, so refilling the
    // lists does not call these slots again.
    connect(FNetwork, &QComboBox::activated, this, &TNewConnectionDialog::NetworkChosen);
    connect(FServer, &QComboBox::activated, this, &TNewConnectionDialog::ServerChosen);
    // A typed port says whether to use TLS, as a chosen entry does; the network follows the host.
    connect(FServer->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        // Text with no colon, or nothing but spaces after it, leaves the TLS box as it is.
        // "host:6697" passes "6697" to FirstPort and ticks the box when the resulting port is 6697
        // or 9999.
        const int colon = text.indexOf(QLatin1Char(':'));
        if (colon >= 0 && !text.mid(colon + 1).trimmed().isEmpty())
            FUseTLS->setChecked(IsTLSPort(FirstPort(text.mid(colon + 1).trimmed().toStdString())));
        // textEdited fires only on user typing, so the setEditText inside ServerTyped does not
        // call this lambda again.
        ServerTyped(text);
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &TNewConnectionDialog::ConnectClicked);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    ShowFields();
    // The dialog is at least 640 pixels wide and as tall as its contents need.
    resize(sizeHint().expandedTo(QSize(640, 0)));
}

void TNewConnectionDialog::ShowNetworks()
{
    FNetwork->clear();
    for (const std::string& n : FModel.Networks)
        FNetwork->addItem(Q(n));
    // A network that is not in the model's list, such as one from a loaded profile, is added so it
    // can still be shown. An empty name is not added, and findText then returns -1, which leaves
    // nothing selected.
    if (FNetwork->findText(Q(FModel.Network)) < 0 && !FModel.Network.empty())
        FNetwork->addItem(Q(FModel.Network));
    FNetwork->setCurrentIndex(FNetwork->findText(Q(FModel.Network)));
}

void TNewConnectionDialog::ServerTyped(const QString& text)
{
    // When the model reports nothing changed, the lists are left alone.
    if (!FModel.ServerTyped(text.trimmed().toStdString()))
        return;
    ShowNetworks();
    // The list offers the servers of that network; what is being typed stays as it is.
    const int cursor = FServer->lineEdit()->cursorPosition();
    // The blocker keeps the list rebuild from emitting signals.
    const QSignalBlocker quiet(FServer);
    FServer->clear();
    for (const std::string& s : FModel.Servers)
        FServer->addItem(Q(s));
    // clear() also empties the edit text, so the typed text and caret position are put back by
    // hand.
    FServer->setEditText(text);
    FServer->lineEdit()->setCursorPosition(cursor);
}

void TNewConnectionDialog::ShowFields()
{
    FProfile->setText(Q(FModel.Profile));
    ShowNetworks();
    FServer->clear();
    for (const std::string& s : FModel.Servers)
        FServer->addItem(Q(s));
    FServer->setCurrentText(Q(FModel.Server));
    FPassword->setText(Q(FModel.Password));
    FUseTLS->setChecked(FModel.UseTLS);
    QStringList nicks;
    for (const std::string& n : FModel.Nicknames)
        nicks << Q(n);
    FNicknames->setPlainText(nicks.join(QLatin1Char('\n')));
    FRealName->setText(Q(FModel.RealName));
    FEmail->setText(Q(FModel.Email));
    FInvisible->setChecked(FModel.Invisible);
    FServerMessages->setChecked(FModel.ServerMessages);
    FWallops->setChecked(FModel.Wallops);
    FConnectNow->setChecked(FModel.ConnectNow);
    FShowOnStartup->setChecked(FModel.ShowOnStartup);
}

void TNewConnectionDialog::StoreFields()
{
    FModel.Network = FNetwork->currentText().toStdString();
    // Only the server is trimmed; the other fields are stored exactly as typed.
    FModel.Server = FServer->currentText().trimmed().toStdString();
    FModel.Password = FPassword->text().toStdString();
    FModel.UseTLS = FUseTLS->isChecked();
    FModel.Nicknames.clear();
    // Every line becomes an entry, blank lines and a trailing empty line included.
    for (const QString& line : FNicknames->toPlainText().split(QLatin1Char('\n')))
        FModel.Nicknames.push_back(line.toStdString());
    FModel.RealName = FRealName->text().toStdString();
    FModel.Email = FEmail->text().toStdString();
    FModel.Invisible = FInvisible->isChecked();
    FModel.ServerMessages = FServerMessages->isChecked();
    FModel.Wallops = FWallops->isChecked();
    FModel.ConnectNow = FConnectNow->isChecked();
    FModel.ShowOnStartup = FShowOnStartup->isChecked();
}

void TNewConnectionDialog::NetworkChosen(int index)
{
    // The model chooses the network's server list and server. ServerChosen then applies the same
    // TLS and network rules that a user's pick would.
    FModel.SelectNetwork(FNetwork->itemText(index).toStdString());
    FServer->clear();
    for (const std::string& s : FModel.Servers)
        FServer->addItem(Q(s));
    FServer->setCurrentText(Q(FModel.Server));
    ServerChosen(FServer->currentIndex());
}

void TNewConnectionDialog::ServerChosen(int index)
{
    // Guards the index of -1 that a combo box reports when no entry is current.
    if (index < 0)
        return;
    const QString entry = FServer->itemText(index);
    const int colon = entry.indexOf(QLatin1Char(':'));
    // An entry without a colon leaves the TLS box as it is.
    if (colon >= 0)
        FUseTLS->setChecked(IsTLSPort(FirstPort(entry.mid(colon + 1).toStdString())));
    ServerTyped(entry);
}

void TNewConnectionDialog::ConnectClicked()
{
    StoreFields();
    std::string error;
    if (!FModel.Connect(&error)) {
        Dialogs().ShowMessage(error);
        return;
    }
    accept();
}

void TNewConnectionDialog::LoadClicked()
{
    // A successful load redraws every field from the model, so unsaved edits in the dialog are
    // replaced.
    if (FModel.LoadProfileDialog())
        ShowFields();
}

void TNewConnectionDialog::SaveClicked()
{
    // After a save only the profile name is redrawn; the other fields keep what is shown.
    if (FModel.SaveProfileDialog())
        FProfile->setText(Q(FModel.Profile));
}
