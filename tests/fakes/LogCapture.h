#pragma once

// Collecting what the code logs, for tests of warnings and of the logging categories.

#include <QList>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects the messages logged while it lives, from any thread, instead of printing them. One at a time.
class TLogCapture
{
public:
    TLogCapture()
    {
        Clear();
        FPrevious = qInstallMessageHandler(&TLogCapture::Handle);
    }
    ~TLogCapture() { qInstallMessageHandler(FPrevious); }
    TLogCapture(const TLogCapture&) = delete;
    TLogCapture& operator=(const TLogCapture&) = delete;

    // The texts of the messages of Type, of the category Category where one is given, in the order logged.
    static QStringList Texts(QtMsgType Type, const char* Category = nullptr)
    {
        const QMutexLocker lock(&Mutex());
        QStringList texts;
        for (const TMessage& m : Messages())
            if (m.Type == Type && (Category == nullptr || m.Category == QLatin1String(Category)))
                texts << m.Text;
        return texts;
    }
    static QStringList Warnings() { return Texts(QtWarningMsg); }
    static void Clear()
    {
        const QMutexLocker lock(&Mutex());
        Messages().clear();
    }

private:
    struct TMessage
    {
        QtMsgType Type;
        QString Category;
        QString Text;
    };

    static void Handle(QtMsgType Type, const QMessageLogContext& Context, const QString& Text)
    {
        const QMutexLocker lock(&Mutex());
        Messages().append({Type, QString::fromLatin1(Context.category), Text});
    }
    static QList<TMessage>& Messages()
    {
        static QList<TMessage> messages;
        return messages;
    }
    static QMutex& Mutex()
    {
        static QMutex mutex;
        return mutex;
    }

    QtMessageHandler FPrevious;
};

// Logging rules, in the syntax of QT_LOGGING_RULES, in force while it lives.
class TScopedLogRules
{
public:
    explicit TScopedLogRules(const QString& Rules) { QLoggingCategory::setFilterRules(Rules); }
    ~TScopedLogRules() { QLoggingCategory::setFilterRules(QString()); }
    TScopedLogRules(const TScopedLogRules&) = delete;
    TScopedLogRules& operator=(const TScopedLogRules&) = delete;
};
