#pragma once

#include "platform/MemIniFile.h"

#include <QString>
#include <memory>

// The registry of the original platform, emulated as far as the programs use it: one UTF-8 ini file per hive,
// a section per key path ("Software\Quorvane6", compared without regard to case) and a key per value name.
// Values are stored as text; ReadInteger reads the text as a number.
//
// Current user: $XDG_CONFIG_HOME/quorvane-registry.ini (~/.config when unset); local machine:
// /etc/xdg/quorvane-registry.ini. With QV_REGISTRY_DIR set, both hives live in that folder as "user.ini" and
// "machine.ini" (for tests). Both registry views of the original platform are the same store here.
enum class TRootKey { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };

class TRegistry
{
public:
    explicit TRegistry(TRootKey RootKey = TRootKey::HKEY_CURRENT_USER);

    // The file that holds a hive.
    static QString HiveFileName(TRootKey RootKey);

    // Opens a key for reading and writing; false when it is missing and CanCreate is false. A created key
    // appears in the hive file with its first value.
    bool OpenKey(const QString& Key, bool CanCreate);
    // Opens an existing key for reading only; false when it does not exist.
    bool OpenKeyReadOnly(const QString& Key);
    void CloseKey();

    // True when the key or any key below it exists.
    bool KeyExists(const QString& Key);
    // The values of the open key; a missing value or no open key gives an empty text, ReadInteger Default
    // (also for a text that is not an integer).
    bool ValueExists(const QString& Name) const;
    QString ReadString(const QString& Name) const;
    int ReadInteger(const QString& Name, int Default) const;
    // Store a value in the open key and write the hive file at once. Return the error code: AccessDenied when
    // no key is open for writing, that of reading the hive when its file exists but could not be read (the file
    // is then left alone), else that of writing the file.
    int WriteString(const QString& Name, const QString& Value);
    int WriteInteger(const QString& Name, int Value);

private:
    TMemIniFile& Hive();
    int WriteHive();

    TRootKey FRootKey;
    std::unique_ptr<TMemIniFile> FHive;
    QString FCurrentKey;
    bool FKeyOpen = false;
    bool FWritable = false;
};
