/*
 * Exports the status items as D-Bus properties and slots of one object on the session bus. Publish
 * registers the object and then a service name, and the destructor undoes both. TStatusItems'
 * Changed signal drives Advise, which broadcasts PropertiesChanged for the one changed item.
 * Request reads an item by name, and Open hands a second start's launch text to OpenHandler after
 * the call has been answered.
 */
#include "services/StatusBus.h"

#include "services/StatusItems.h"
#include "settings/DataFolders.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QFileInfo>
#include <QTimer>
#include <QVariantMap>

namespace {

QString Item(TStatusItems::TItem item)
{
    return QString::fromStdString(TStatusItems::Instance().Value(item));
}

// The program file's name without its extension, as a bus name element.
QString ProgramElement()
{
    // Bus name elements allow only ASCII letters, digits and underscores, so "/usr/bin/irc-client"
    // gives "irc_client".
    QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    for (QChar& c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_'))
            c = QLatin1Char('_');
    // An element must not begin with a digit, so "2go" gives "_2go".
    if (name.isEmpty() || name.front().isDigit())
        name.prepend(QLatin1Char('_'));
    return name;
}

} // namespace

TStatusBus::TStatusBus(QObject* parent) : QObject(parent)
{
    // Connected before Publish, but Advise ignores changes until registration has succeeded.
    connect(&TStatusItems::Instance(), &TStatusItems::Changed, this, &TStatusBus::Advise);
}

TStatusBus::~TStatusBus()
{
    // Nothing needs undoing when Publish never succeeded.
    if (!FRegistered)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(QString::fromLatin1(Path));
    bus.unregisterService(FServiceName);
}

bool TStatusBus::Publish(std::string* error)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (error)
            *error = "no D-Bus session bus (" + bus.lastError().message().toStdString() + ")";
        return false;
    }
    // The object is registered before the name, so the name never points at a missing object, and
    // a failed name undoes the registration.
    if (!bus.registerObject(QString::fromLatin1(Path), this,
                            QDBusConnection::ExportAllProperties | QDBusConnection::ExportAllSlots)) {
        if (error)
            *error = "cannot publish " + std::string(Path) + " (" + bus.lastError().message().toStdString() + ")";
        return false;
    }
    const QString base = BaseServiceName();
    FServiceName = base;
    if (!bus.registerService(FServiceName)) {
        // A second running copy is named like the base plus ".pid4242".
        FServiceName = base + QStringLiteral(".pid") + QString::number(QCoreApplication::applicationPid());
        if (!bus.registerService(FServiceName)) {
            if (error)
                *error = "cannot take the bus name " + base.toStdString();
            bus.unregisterObject(QString::fromLatin1(Path));
            return false;
        }
    }
    FRegistered = true;
    return true;
}

QString TStatusBus::BaseServiceName()
{
    return QStringLiteral("org.nimbal.") + ProgramElement();
}

bool TStatusBus::Open(const QString& folder, const QString& launch)
{
    // The folder must equal AppPath() exactly. Without a handler, false tells the second start to
    // run on its own.
    if (!OpenHandler || folder.toStdString() != AppPath())
        return false;
    // After the reply: opening may show a dialog, and the caller is waiting.
    QTimer::singleShot(0, this, [text = launch.toStdString()] {
        // Checked again, since the handler may be cleared before the event loop gets here.
        if (OpenHandler)
            OpenHandler(text);
    });
    return true;
}

QString TStatusBus::ExeName() const { return Item(TStatusItems::siExeName); }
QString TStatusBus::Channels() const { return Item(TStatusItems::siChannels); }
QString TStatusBus::Connected() const { return Item(TStatusItems::siConnected); }
QString TStatusBus::Nickname() const { return Item(TStatusItems::siNickname); }
QString TStatusBus::Profile() const { return Item(TStatusItems::siProfile); }

QString TStatusBus::Request(const QString& item)
{
    const TStatusItems::TItem which = TStatusItems::ByName(item.toStdString());
    // siCount marks an unknown name, and sendErrorReply replaces the returned value in the D-Bus
    // reply.
    if (which == TStatusItems::siCount) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("No such item: ") + item);
        return {};
    }
    return Item(which);
}

void TStatusBus::Advise(int item)
{
    if (!FRegistered)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(Path),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    QVariantMap changed;
    const std::string_view name = TStatusItems::Name(TStatusItems::TItem(item));
    changed.insert(QString::fromLatin1(name.data(), qsizetype(name.size())), Item(TStatusItems::TItem(item)));
    // PropertiesChanged takes the interface, the changed property with its new value, and an empty
    // list of invalidated properties.
    signal << QString::fromLatin1(Interface) << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}
