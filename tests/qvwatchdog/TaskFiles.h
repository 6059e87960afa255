#pragma once

// Backup task files for the watchdog's tests, written as the main program writes them: UTF-16LE with its
// byte-order mark and CR LF line ends. "@ROOT@" in a text stands for the test's own folder, so the task's
// folders lie inside it.

#include "platform/MemIniFile.h"
#include "tests/fakes/TestFiles.h"

#include <QString>

inline void WriteTaskFile(const QString& FileName, QString Text, const QString& Root)
{
    Text.replace(QStringLiteral("@ROOT@"), Root);
    Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
    WriteBytes(FileName, Utf16LEFile(Text));
}

// The task file Name of tests/data/qvwatchdog copied to FileName, its folders placed in Root.
inline void CopyTaskTemplate(const QString& Name, const QString& FileName, const QString& Root)
{
    const QByteArray bytes = ReadBytes(QStringLiteral(QV_TEST_DATA_DIR "/qvwatchdog/") + Name);
    ASSERT_FALSE(bytes.isEmpty()) << qPrintable(Name);
    WriteTaskFile(FileName, DecodeTextBytes(bytes), Root);
}
