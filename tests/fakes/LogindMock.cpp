#include "tests/fakes/LogindMock.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// The service name and object path are those of the real logind, so callers need only another bus
// address; MockInterface is dbusmock's own control interface on the same object.
const QString LogindService = QStringLiteral("org.freedesktop.login1");
const QString ManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString MockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

} // namespace

// Runs before the members are destroyed, so the environment is restored and the bus stopped while
// the folder with the log still exists.
TLogindMock::~TLogindMock()
{
    Stop();
}

bool TLogindMock::Start(QString& Error)
{
    if (!FDir.isValid()) {
        Error = QStringLiteral("no temporary folder");
        return false;
    }
    if (!FBus.Start(Error))
        return false;
    if (!FBus.StartMock({QStringLiteral("--template"), QStringLiteral("logind"), QStringLiteral("-l"),
                         FDir.filePath(QStringLiteral("calls.log"))},
                        LogindService, Error)) {
        // FStarted is still false here, so this ends the bus and leaves the environment alone.
        Stop();
        return false;
    }

    // The flag tells a variable that was set but empty from one that was not set, so that Stop can
    // bring back either state.
    FHadPreviousAddress = qEnvironmentVariableIsSet("QV_LOGIND_BUS_ADDRESS");
    FPreviousAddress = qgetenv("QV_LOGIND_BUS_ADDRESS");
    qputenv("QV_LOGIND_BUS_ADDRESS", FBus.Address().toUtf8());
    FStarted = true;
    return true;
}

void TLogindMock::Stop()
{
    // FStarted limits the restoring to once per Start: a second Stop does not overwrite a value
    // set since.
    if (FStarted) {
        if (FHadPreviousAddress)
            qputenv("QV_LOGIND_BUS_ADDRESS", FPreviousAddress);
        else
            qunsetenv("QV_LOGIND_BUS_ADDRESS");
        FStarted = false;
    }
    FBus.Stop();
}

QStringList TLogindMock::Calls() const
{
    QFile log(FDir.filePath(QStringLiteral("calls.log")));
    QStringList calls;
    if (!log.open(QIODevice::ReadOnly) || !log.seek(FLogMark))
        return calls;
    // Each line: a time stamp, a blank, the method and its arguments; a method that raised adds a line
    // "Method raised: ..." that is no call of its own.
    for (const QByteArray& line : log.readAll().split('\n')) {
        // "12.5 PowerOff False" gives "PowerOff False". A method without arguments has two words
        // and is kept, as value(2) is then empty; the empty piece after the last line break has
        // one word and is dropped.
        const QList<QByteArray> words = line.split(' ');
        if (words.size() >= 2 && words.value(2) != "raised:")
            calls << QString::fromUtf8(line.mid(words.first().size() + 1));
    }
    return calls;
}

void TLogindMock::ClearCalls()
{
    // Only the reading position moves; the log itself is left to the mock that writes it. A log
    // that does not exist yet has size 0.
    FLogMark = QFile(FDir.filePath(QStringLiteral("calls.log"))).size();
}

std::string TLogindMock::TakeActions()
{
    // With "GetSessionByPID 7", "PowerOff False" and "LockSession "c1"" logged, the result is
    // "PowerOff False|LockSession "c1"".
    QStringList actions;
    for (const QString& call : Calls())
        if (!call.startsWith(QStringLiteral("Get")))
            actions << call;
    ClearCalls();
    return actions.join(u'|').toStdString();
}

// An empty result can mean a failure or a reply without values. Callers that must know pass Error,
// which is written only on failure and so has to be empty beforehand.
QVariantList TLogindMock::CallMock(const QString& Method, const QVariantList& Args, QString* Error)
{
    QDBusMessage msg = QDBusMessage::createMethodCall(LogindService, ManagerPath, MockInterface, Method);
    msg.setArguments(Args);
    const QDBusMessage reply = FBus.Connection().call(msg);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        if (Error)
            *Error = reply.errorMessage();
        return {};
    }
    return reply.arguments();
}

bool TLogindMock::AddMethod(const QString& Name, const QString& InSignature, const QString& OutSignature,
                            const QString& Code)
{
    QString error;
    CallMock(QStringLiteral("AddMethod"),
             {QStringLiteral("org.freedesktop.login1.Manager"), Name, InSignature, OutSignature, Code}, &error);
    return error.isEmpty();
}

bool TLogindMock::SetManagerProperty(const QString& Name, const QVariant& Value)
{
    QDBusMessage msg = QDBusMessage::createMethodCall(
        LogindService, ManagerPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    // Properties.Set takes its value as a D-Bus variant; without the QDBusVariant wrapper the bare
    // type would be sent and the signature would not match.
    msg.setArguments(
        {QStringLiteral("org.freedesktop.login1.Manager"), Name, QVariant::fromValue(QDBusVariant(Value))});
    return FBus.Connection().call(msg).type() == QDBusMessage::ReplyMessage;
}

bool TLogindMock::EmitSignal(const QString& Name, const QString& Signature, const QVariantList& Args)
{
    QString error;
    // Args is nested as one argument and travels as an array of variants; Signature tells the mock
    // which types the signal carries.
    CallMock(QStringLiteral("EmitSignal"), {QStringLiteral("org.freedesktop.login1.Manager"), Name, Signature, Args},
             &error);
    return error.isEmpty();
}

QStringList TLogindMock::Inhibitors()
{
    QDBusMessage msg = QDBusMessage::createMethodCall(
        LogindService, ManagerPath, QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListInhibitors"));
    const QDBusMessage reply = FBus.Connection().call(msg);
    QStringList lines;
    const QDBusArgument arg = reply.arguments().value(0).value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        QString what, who, why, mode;
        quint32 uid = 0, pid = 0;
        // The fields must be read in the order and with the types of the reply, so why, uid and
        // pid are read too, although the line leaves them out.
        arg.beginStructure();
        arg >> what >> who >> why >> mode >> uid >> pid;
        arg.endStructure();
        lines << what + u' ' + who + u' ' + mode;
    }
    arg.endArray();
    return lines;
}

QString TLogindMock::AddSession(const QString& Id, quint32 Uid, const QString& User)
{
    // The last argument makes the session active. After a failed call the reply is empty and so is
    // the returned path, which StartLogindForTest checks for.
    const QVariantList reply =
        CallMock(QStringLiteral("AddSession"), {Id, QStringLiteral("seat0"), QVariant::fromValue(Uid), User, true});
    return reply.value(0).toString();
}

void StartLogindForTest(TLogindMock& Mock, const QString& SessionId)
{
    const QString missing = TPrivateBus::MissingTools();
    if (!missing.isEmpty())
        GTEST_SKIP() << "the mock logind needs " << missing.toStdString();
    QString error;
    ASSERT_TRUE(Mock.Start(error)) << error.toStdString();
    if (SessionId.isEmpty())
        return;
    const QString session = Mock.AddSession(SessionId, 1000, QStringLiteral("tester"));
    ASSERT_FALSE(session.isEmpty());
    // The path becomes a Python string literal in the method's code, which ignores the process id
    // it is given. This comes after AddSession because it needs the path.
    ASSERT_TRUE(Mock.AddMethod(QStringLiteral("GetSessionByPID"), QStringLiteral("u"), QStringLiteral("o"),
                               QStringLiteral("ret = '%1'").arg(session)));
    Mock.ClearCalls();
}
