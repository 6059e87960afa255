#include "platform/ColorSchemePortal.h"

#include "tests/fakes/PrivateBus.h"
#include "tests/fakes/ScopedEnv.h"

#include <QDBusMessage>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// A private session bus with python3-dbusmock posing as the desktop portal; its Settings.Read runs the
// Python code that a test gives.
class ColorSchemePortalTest : public ::testing::Test
{
protected:
    TPrivateBus Bus;

    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        QString error;
        ASSERT_TRUE(Bus.Start(error)) << error.toStdString();
    }

    // Starts the mock portal whose Read runs Code ("ret = ...").
    void StartPortal(const QString& Code)
    {
        QString error;
        ASSERT_TRUE(Bus.StartMock(
            {QStringLiteral("--session"), PortalService, PortalPath, QStringLiteral("org.freedesktop.portal.Settings")},
            PortalService, error))
            << error.toStdString();
        QDBusMessage add = QDBusMessage::createMethodCall(
            PortalService, PortalPath, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("AddMethod"));
        add << QStringLiteral("org.freedesktop.portal.Settings") << QStringLiteral("Read") << QStringLiteral("ss")
            << QStringLiteral("v") << Code;
        const QDBusMessage reply = Bus.Connection().call(add);
        ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    }
};

TEST_F(ColorSchemePortalTest, ReadsTheSchemeFromTheVariantInAVariant)
{
    TScopedEnvVar bus("QV_PORTAL_BUS_ADDRESS", Bus.Address());
    StartPortal(QStringLiteral("ret = dbus.UInt32(1 if args == ['org.freedesktop.appearance', 'color-scheme'] "
                               "else 7, variant_level=1)"));
    EXPECT_EQ(ColorSchemePortal::ColorScheme(), ColorSchemePortal::PreferDark);
}

TEST_F(ColorSchemePortalTest, NoPortalAndErrorsGiveNoAnswer)
{
    TScopedEnvVar bus("QV_PORTAL_BUS_ADDRESS", Bus.Address());
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(ColorSchemePortal::ColorScheme(), ColorSchemePortal::NoAnswer);
    // Ten times the call's own time-out: no answer must not wait for the bus's far longer one.
    EXPECT_LT(timer.elapsed(), 10000);

    // Portals that do not know the setting answer with an error.
    StartPortal(QStringLiteral("raise dbus.exceptions.DBusException('no such key', "
                               "name='org.freedesktop.portal.Error.NotFound')"));
    EXPECT_EQ(ColorSchemePortal::ColorScheme(), ColorSchemePortal::NoAnswer);

    TScopedEnvVar noBus("QV_PORTAL_BUS_ADDRESS", QStringLiteral("unix:path=/nonexistent/qv-portal-bus"));
    EXPECT_EQ(ColorSchemePortal::ColorScheme(), ColorSchemePortal::NoAnswer);
}

} // namespace
