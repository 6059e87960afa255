/*
 * Overwrites secrets in place and keeps the process undumpable while a mutex-guarded, process-wide
 * count of scopes is above zero.
 */
#include "platform/SecretMemory.h"

#include <mutex>
#include <sys/prctl.h>

namespace {

std::mutex gDumpMutex;
int gNoDumpScopes = 0;
int gDumpableBefore = 0; // the state before the first of the scopes that live

} // namespace

void WipeSecret(QString& Text)
{
    Text.fill(QChar());
    Text.resize(0);
}

void WipeSecret(QByteArray& Bytes)
{
    Bytes.fill('\0');
    Bytes.resize(0);
}

TNoCoreDumpScope::TNoCoreDumpScope()
{
    const std::lock_guard lock(gDumpMutex);
    // Only the step from 0 to 1 saves the state; a nested scope would save the 0 set here, and
    // dumping would stay off.
    if (gNoDumpScopes++ > 0)
        return;
    gDumpableBefore = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
    if (gDumpableBefore == 1)
        prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

TNoCoreDumpScope::~TNoCoreDumpScope()
{
    const std::lock_guard lock(gDumpMutex);
    if (--gNoDumpScopes == 0 && gDumpableBefore == 1)
        prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
}

bool TNoCoreDumpScope::Dumpable()
{
    return prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) > 0;
}

void TSecretText::Release()
{
    // Wiped before the scope ends, so the text is gone once dumps are possible again.
    WipeSecret(Text);
    FNoDump.reset();
}
