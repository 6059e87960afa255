#pragma once

#include <QString>
#include <exception>

// Base of the suite's exception classes. The message is the text the user sees; what() gives it as
// UTF-8 for logs and test output.
class EQvError : public std::exception
{
public:
    explicit EQvError(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}
    const QString& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};
