#pragma once

// Alternate data streams of a file. Linux keeps such named side data of a file as extended attributes; the
// suite's streams are those of the "user." name space, so a stream "name" is the attribute "user.name".
// The attribute that carries the Windows file attributes ("user.DOSATTRIB") is not a stream.

#include <QByteArray>
#include <QList>
#include <QString>

struct TDataStreamInfo
{
    QString Name; // without the "user." prefix
    qint64 Size = 0;
};

// Reads the streams of FileName (a link is followed) into Streams and returns 0, or the suite's error code
// of the failure (2 file not found, 5 access denied, ...). A file system without extended attributes holds
// no streams: 0 with an empty list.
int ReadDataStreams(const QString& FileName, QList<TDataStreamInfo>& Streams);

// The contents of the stream Name of FileName (a link is followed). Returns 0 or the suite's error code.
int ReadDataStream(const QString& FileName, const QString& Name, QByteArray& Data);

// Creates or replaces the stream Name of FileName (a link is followed). A file system without extended
// attributes cannot keep it: 50 (not supported). Returns 0 or the suite's error code.
int WriteDataStream(const QString& FileName, const QString& Name, const QByteArray& Data);
