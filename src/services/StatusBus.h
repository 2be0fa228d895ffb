#pragma once

#include <QDBusContext>
#include <QObject>
#include <QString>

#include <functional>
#include <string>

// Publishes the status items on the D-Bus session bus so that other programs on the desktop can
// read them (and follow them through PropertiesChanged): service "org.nimbal.<program name>",
// object "/CLIENTINFO", interface "org.nimbal.ClientInfo".
class TStatusBus : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.nimbal.ClientInfo")
    Q_PROPERTY(QString IRC_EXENAME READ ExeName)
    Q_PROPERTY(QString IRC_CHANNELS READ Channels)
    Q_PROPERTY(QString IRC_CONNECTED READ Connected)
    Q_PROPERTY(QString IRC_NICKNAME READ Nickname)
    Q_PROPERTY(QString IRC_PROFILE READ Profile)

public:
    static constexpr const char* Interface = "org.nimbal.ClientInfo";
    static constexpr const char* Path = "/CLIENTINFO";

    explicit TStatusBus(QObject* parent = nullptr);
    ~TStatusBus() override;

    // Registers on the session bus; false with the reason when there is no bus. When another
    // running copy holds the name, this one is published under the name plus ".pid<process id>".
    bool Publish(std::string* error = nullptr);
    const QString& ServiceName() const { return FServiceName; }
    // "org.nimbal.<program name>": the name the first running copy takes.
    static QString BaseServiceName();

    // What a second start of the program hands over goes here (a launch file, a link, or
    // nothing: come to the front). Unset, this copy takes nothing and the second start runs on
    // its own (the headless program never sets it).
    static inline std::function<void(const std::string& launch)> OpenHandler;

    QString ExeName() const;
    QString Channels() const;
    QString Connected() const;
    QString Nickname() const;
    QString Profile() const;

public Q_SLOTS:
    // One item's value by its name; an unknown name is an error reply.
    QString Request(const QString& item);
    // A second start on program folder `folder` asks this copy to open `launch`; true when
    // taken. Another folder is another setup, so it is refused.
    bool Open(const QString& folder, const QString& launch);

private:
    void Advise(int item);
    QString FServiceName;
    bool FRegistered = false;
};
