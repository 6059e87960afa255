#include "platform/ColorSchemePortal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>

#include <utility>

namespace {

TColorSchemeReader* InstalledReader = nullptr;

// Long enough for a portal that is running, short enough not to hold up a program's start where none is.
constexpr int PortalTimeoutMs = 1000;

// The session bus, or the bus that QV_PORTAL_BUS_ADDRESS names (tests run a mock portal on a bus of their
// own).
QDBusConnection PortalBus()
{
    const QString address = qEnvironmentVariable("QV_PORTAL_BUS_ADDRESS");
    if (address.isEmpty())
        return QDBusConnection::sessionBus();
    return QDBusConnection::connectToBus(address, QStringLiteral("qv-portal ") + address);
}

int ReadFromPortal()
{
    QDBusConnection bus = PortalBus();
    if (!bus.isConnected())
        return ColorSchemePortal::NoAnswer;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    const QDBusMessage reply = bus.call(call, QDBus::Block, PortalTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return ColorSchemePortal::NoAnswer;

    // Read answers with the value wrapped in a variant inside the reply's variant; unwrap every level.
    QVariant value = reply.arguments().constFirst();
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    return ok ? static_cast<int>(scheme) : ColorSchemePortal::NoAnswer;
}

} // namespace

int ColorSchemePortal::ColorScheme()
{
    return InstalledReader != nullptr ? InstalledReader->ColorScheme() : ReadFromPortal();
}

TColorSchemeReader* ColorSchemePortal::Install(TColorSchemeReader* Reader)
{
    return std::exchange(InstalledReader, Reader);
}
