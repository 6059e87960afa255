#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Sets (or, with nullopt, removes) one environment variable while it lives and restores the old state.
class TScopedEnvVar
{
public:
    TScopedEnvVar(const char* Name, const std::optional<QString>& Value) : FName(Name)
    {
        if (qEnvironmentVariableIsSet(Name))
            FOld = qgetenv(Name);
        if (Value)
            qputenv(Name, Value->toUtf8());
        else
            qunsetenv(Name);
    }
    ~TScopedEnvVar()
    {
        if (FOld)
            qputenv(FName, *FOld);
        else
            qunsetenv(FName);
    }
    TScopedEnvVar(const TScopedEnvVar&) = delete;
    TScopedEnvVar& operator=(const TScopedEnvVar&) = delete;

private:
    const char* FName;
    std::optional<QByteArray> FOld;
};
