#pragma once

// A destination for the copy threads whose new files cannot be opened: each fails with the errno Errno, as a
// read-only file system, a name too long for the file system or a folder without write permission makes them
// fail. Installed as the copy threads' destination opener (TCopyDestination) for as long as it lives.
// Header-only.

#include "foundation/FileUtils.h"
#include "platform/WinErrors.h"
#include "transfer/ExtFileTools.h"

#include <QIODevice>
#include <memory>

class TFailingDisk : public TCopyDestination
{
public:
    explicit TFailingDisk(int Errno) : FErrno(Errno) {}

protected:
    std::unique_ptr<QIODevice> OpenImpl(int, const QString& FileName) const override
    {
        throw EExtFileStreamError(FileName, WinErrorFromErrno(FErrno));
    }

private:
    int FErrno;
};
