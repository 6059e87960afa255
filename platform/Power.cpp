/*
 * Sends power and session requests to logind as blocking D-Bus calls and turns each reply into an
 * error code with text. A power request and an idle query each open a bus object for their own
 * duration, check that it connected and then call through it. The shutdown watch keeps one for its
 * whole life, because it needs both the signal subscription and a held descriptor. The battery
 * check stands apart: it reads small text files and uses no bus.
 */
#include "platform/Power.h"

#include "platform/WinErrors.h"

#include <QAtomicInt>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDir>
#include <QFile>

#include <unistd.h>

namespace {

const QString LogindService = QStringLiteral("org.freedesktop.login1");
const QString ManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString ManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString SessionInterface = QStringLiteral("org.freedesktop.login1.Session");

// The connection to the bus that logind answers on, for one request. A private bus address gets a
// connection of its own that is closed again afterwards.
class TLogindBus
{
public:
    // Open stores the private connection's name in FName, which must already be constructed by
    // then. That holds because FName is declared before FConnection; keep that order.
    TLogindBus() : FConnection(Open(FName)) {}
    ~TLogindBus()
    {
        // An empty name stands for the shared system bus connection, which other code in the
        // process may use, so it is left open. A private one closes once FConnection, destroyed
        // after this body, drops its reference.
        if (!FName.isEmpty())
            QDBusConnection::disconnectFromBus(FName);
    }
    TLogindBus(const TLogindBus&) = delete;
    TLogindBus& operator=(const TLogindBus&) = delete;

    QDBusConnection& Connection() { return FConnection; }

    // Blocks until a reply, an error or the timeout. A failure comes back as a message of type
    // ErrorMessage, so the type has to be tested before the arguments are used.
    QDBusMessage Call(const QString& Path, const QString& Interface, const QString& Method, const QList<QVariant>& Args)
    {
        QDBusMessage msg = QDBusMessage::createMethodCall(LogindService, Path, Interface, Method);
        msg.setArguments(Args);
        return FConnection.call(msg);
    }

private:
    static QDBusConnection Open(QString& Name)
    {
        const QString address = qEnvironmentVariable("QV_LOGIND_BUS_ADDRESS");
        if (address.isEmpty())
            return QDBusConnection::systemBus();
        static QAtomicInt counter;
        // connectToBus returns the existing connection when the name is taken, so each private bus
        // gets a fresh number: qv-logind-0, then qv-logind-1. With a shared name, one object's
        // destructor would disconnect the other.
        Name = QStringLiteral("qv-logind-%1").arg(counter.fetchAndAddRelaxed(1));
        return QDBusConnection::connectToBus(address, Name);
    }

    QString FName;
    QDBusConnection FConnection;
};

// Looks for an exact match of the error name, so NoReply gives Timeout; a name not in the table
// gives GenFailure, which keeps an unknown failure from passing as success.
int ErrorCodeOf(const QString& DBusErrorName)
{
    struct Mapping
    {
        const char* Name;
        int Code;
    };
    static const Mapping mappings[] = {
        {"org.freedesktop.DBus.Error.AccessDenied", WinError::PrivilegeNotHeld},
        {"org.freedesktop.DBus.Error.AuthFailed", WinError::PrivilegeNotHeld},
        {"org.freedesktop.DBus.Error.InteractiveAuthorizationRequired", WinError::PrivilegeNotHeld},
        {"org.freedesktop.DBus.Error.ServiceUnknown", WinError::ServiceNotActive},
        {"org.freedesktop.DBus.Error.NameHasNoOwner", WinError::ServiceNotActive},
        {"org.freedesktop.DBus.Error.NoServer", WinError::ServiceNotActive},
        {"org.freedesktop.DBus.Error.Disconnected", WinError::ServiceNotActive},
        {"org.freedesktop.DBus.Error.FileNotFound", WinError::ServiceNotActive},
        {"org.freedesktop.DBus.Error.NoReply", WinError::Timeout},
        {"org.freedesktop.DBus.Error.Timeout", WinError::Timeout},
        {"org.freedesktop.DBus.Error.UnknownMethod", WinError::CallNotImplemented},
        {"org.freedesktop.DBus.Error.UnknownObject", WinError::CallNotImplemented},
        {"org.freedesktop.DBus.Error.UnknownInterface", WinError::CallNotImplemented},
        {"org.freedesktop.DBus.Error.NotSupported", WinError::CallNotImplemented},
        {"org.freedesktop.login1.SleepVerbNotSupported", WinError::CallNotImplemented},
        {"org.freedesktop.login1.NoSuchSession", WinError::NotFound},
        {"org.freedesktop.login1.NoSessionForPID", WinError::NotFound},
        {"org.freedesktop.login1.OperationInProgress", WinError::ShutdownInProgress},
    };
    for (const Mapping& m : mappings)
        if (DBusErrorName == QLatin1String(m.Name))
            return m.Code;
    return WinError::GenFailure;
}

TPowerResult FailureOf(const QString& Name, const QString& Message)
{
    return {ErrorCodeOf(Name), Message.isEmpty() ? Name : Message};
}

TPowerResult ResultOf(const QDBusMessage& Reply)
{
    if (Reply.type() == QDBusMessage::ErrorMessage)
        return FailureOf(Reply.errorName(), Reply.errorMessage());
    return {};
}

// The id of this process's session. logind's answer for the process id comes first: an inherited
// XDG_SESSION_ID may name a session the process has left (a program started from another login).
bool FindOwnSession(TLogindBus& Bus, QString& Id, TPowerResult& Failure)
{
    // D-Bus matches argument types strictly and this method takes an unsigned 32-bit number.
    // Without the cast the process id would be sent as a signed one.
    const QDBusMessage byPid = Bus.Call(ManagerPath, ManagerInterface, QStringLiteral("GetSessionByPID"),
                                        {QVariant::fromValue(static_cast<quint32>(getpid()))});
    if (byPid.type() == QDBusMessage::ErrorMessage) {
        Failure = ResultOf(byPid);
    } else {
        const QString path = byPid.arguments().value(0).value<QDBusObjectPath>().path();
        // The first reply holds only the session's object path, while the lock and terminate calls
        // take its id, so the Id property is read from that object. Get wraps the value in a
        // variant, hence the two unwrapping steps.
        const QDBusMessage prop = Bus.Call(path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                           QStringLiteral("Get"), {SessionInterface, QStringLiteral("Id")});
        if (prop.type() == QDBusMessage::ErrorMessage) {
            Failure = ResultOf(prop);
        } else {
            Id = prop.arguments().value(0).value<QDBusVariant>().variant().toString();
            if (!Id.isEmpty())
                return true;
            Failure = {WinError::NotFound, path};
        }
    }
    // Reached after each failure above. Failure stays filled even when the variable supplies an
    // id, so it counts only when this function returns false.
    Id = qEnvironmentVariable("XDG_SESSION_ID");
    return !Id.isEmpty();
}

} // namespace

TPowerResult RequestPowerAction(TPowerAction Action)
{
    TLogindBus bus;
    if (!bus.Connection().isConnected()) {
        const QDBusError error = bus.Connection().lastError();
        return {WinError::ServiceNotActive, error.message().isEmpty() ? error.name() : error.message()};
    }

    QString method;
    switch (Action) {
    case TPowerAction::PowerOff:
        method = QStringLiteral("PowerOff");
        break;
    case TPowerAction::Reboot:
        method = QStringLiteral("Reboot");
        break;
    case TPowerAction::Suspend:
        method = QStringLiteral("Suspend");
        break;
    case TPowerAction::Hibernate:
        method = QStringLiteral("Hibernate");
        break;
    case TPowerAction::HybridSleep:
        method = QStringLiteral("HybridSleep");
        break;
    case TPowerAction::TerminateSession:
    case TPowerAction::LockSession: {
        QString id;
        TPowerResult failure{WinError::NotFound, QString()};
        if (!FindOwnSession(bus, id, failure))
            return failure;
        method =
            Action == TPowerAction::LockSession ? QStringLiteral("LockSession") : QStringLiteral("TerminateSession");
        // These two methods take the session id alone, without the interactive flag, so they
        // return here instead of reaching the shared call after the switch.
        return ResultOf(bus.Call(ManagerPath, ManagerInterface, method, {id}));
    }
    }
    // interactive = false: never wait for a password prompt of the policy agent.
    return ResultOf(bus.Call(ManagerPath, ManagerInterface, method, {QVariant(false)}));
}

bool OnBatteryPower()
{
    QString root = qEnvironmentVariable("QV_POWER_SUPPLY_DIR");
    if (root.isEmpty())
        root = QStringLiteral("/sys/class/power_supply");
    // A missing or unreadable file gives empty text, which equals none of the values compared
    // below. Trimming removes the newline that ends a sysfs value, which would otherwise defeat
    // the comparisons.
    const auto read = [](const QString& Path) {
        QFile file(Path);
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).trimmed() : QString();
    };
    bool offline = false;
    for (const QString& name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QString dir = root + u'/' + name;
        // Batteries, and the supplies of devices (a mouse, a headset), say nothing of the computer's supply.
        if (read(dir + QStringLiteral("/type")) == QStringLiteral("Battery") ||
            read(dir + QStringLiteral("/scope")) == QStringLiteral("Device"))
            continue;
        const QString online = read(dir + QStringLiteral("/online"));
        if (online == QStringLiteral("1"))
            return false;
        // A supply without a readable online state changes nothing. Two supplies reading 0 and 0
        // give true, 0 and 1 give false, and a computer that lists only a battery keeps the
        // initial false.
        offline = offline || online == QStringLiteral("0");
    }
    return offline;
}

bool SystemIdleSince(QDateTime& Since)
{
    Since = QDateTime();
    TLogindBus bus;
    if (!bus.Connection().isConnected())
        return false;
    const auto property = [&](const char* Name) {
        return bus.Call(ManagerPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                        {ManagerInterface, QString::fromLatin1(Name)});
    };
    const QDBusMessage hint = property("IdleHint");
    const QDBusMessage since = property("IdleSinceHint");
    if (hint.type() != QDBusMessage::ReplyMessage || since.type() != QDBusMessage::ReplyMessage)
        return false;
    if (hint.arguments().value(0).value<QDBusVariant>().variant().toBool()) {
        // logind counts microseconds since the epoch and Qt milliseconds: 1700000000123456 becomes
        // 1700000000123.
        const qulonglong usec = since.arguments().value(0).value<QDBusVariant>().variant().toULongLong();
        Since = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(usec / 1000));
    }
    return true;
}

struct TShutdownWatch::TData
{
    TLogindBus Bus;
    QDBusUnixFileDescriptor Inhibitor;
    QString Who;
    QString Why;
};

TShutdownWatch::TShutdownWatch(const QString& Who, const QString& Why, QObject* Parent)
    : QObject(Parent), FData(std::make_unique<TData>())
{
    FData->Who = Who;
    FData->Why = Why;
    QDBusConnection& bus = FData->Bus.Connection();
    if (!bus.isConnected())
        return;
    // Subscribed before the inhibitor is taken, so that a shutdown announced right after logind
    // grants the delay is not missed.
    bus.connect(LogindService, ManagerPath, ManagerInterface, QStringLiteral("PrepareForShutdown"), this,
                SLOT(PrepareForShutdown(bool)));
    TakeInhibitor();
}

TShutdownWatch::~TShutdownWatch() = default;

bool TShutdownWatch::Active() const
{
    return FData->Inhibitor.isValid();
}

void TShutdownWatch::TakeInhibitor()
{
    const QDBusMessage reply =
        FData->Bus.Call(ManagerPath, ManagerInterface, QStringLiteral("Inhibit"),
                        {QStringLiteral("shutdown"), FData->Who, FData->Why, QStringLiteral("delay")});
    // On an error the descriptor stays invalid and Active() reports false; the next attempt comes
    // only with a PrepareForShutdown(false) signal.
    if (reply.type() != QDBusMessage::ErrorMessage)
        FData->Inhibitor = reply.arguments().value(0).value<QDBusUnixFileDescriptor>();
}

void TShutdownWatch::PrepareForShutdown(bool Start)
{
    if (!Start) {
        if (!Active())
            TakeInhibitor();
        return;
    }
    // Directly connected slots run inside this emit, so their work is done before the descriptor
    // is released below. A queued slot would run later, without the delay protecting it.
    Q_EMIT ShutdownPending();
    // Closing the descriptor tells logind that this program is ready.
    FData->Inhibitor = QDBusUnixFileDescriptor();
}
