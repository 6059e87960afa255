#pragma once

// Passwords in this program's memory. A password lives in plain text only while it is used: the strings that held
// it are overwritten before they go, and while one is held the process cannot be dumped, so that a crash, a core
// file taken on request or a debugger of the same user finds nothing of it.

#include <QByteArray>
#include <QString>
#include <optional>

// Overwrites every character of Text in its buffer with zeros and leaves Text empty, keeping the zeroed buffer. A
// buffer that Text shares with another string is not touched (Qt gives Text a copy of its own first): wipe the
// strings that own their buffer.
void WipeSecret(QString& Text);
void WipeSecret(QByteArray& Bytes);

// While one of these lives, the process cannot be dumped: no core file is written and no other process of the user
// may attach to it or read its memory (PR_SET_DUMPABLE 0). When the last one goes, the state from before the first
// comes back, in whatever order they go. A process in a state that could not be put back (2: dumps readable by
// root only) is left alone.
class TNoCoreDumpScope
{
public:
    TNoCoreDumpScope();
    ~TNoCoreDumpScope();
    TNoCoreDumpScope(const TNoCoreDumpScope&) = delete;
    TNoCoreDumpScope& operator=(const TNoCoreDumpScope&) = delete;

    // Whether the process can be dumped now.
    static bool Dumpable();
};

// A password in plain text for as long as it is needed: from its construction until Release the process cannot be
// dumped. Release wipes Text; the holder's end releases it too.
class TSecretText
{
public:
    TSecretText() : FNoDump(std::in_place) {}
    ~TSecretText() { Release(); }
    TSecretText(const TSecretText&) = delete;
    TSecretText& operator=(const TSecretText&) = delete;

    void Release();

    QString Text;

private:
    std::optional<TNoCoreDumpScope> FNoDump;
};
