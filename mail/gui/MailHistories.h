#pragma once

// The history lists that the mail dialogs share with the main program's settings file: the servers (section
// "SmtpServer") and user names ("MailUser") of their history combos, and the addresses (section "MailTo", keys
// "Address" + index) that the sender and reply fields and the recipient prompts offer. Each dialog loads them once
// and writes back what it owns when it goes, in the file's own encoding.

#include <QString>
#include <QStringList>
#include <memory>

class QComboBox;
class THistoryCombo;
class TUnicodeIniFile;

class TMailHistories
{
public:
    // Server and User show their sections' lists, Sender and Reply the addresses; all four outlive this object.
    TMailHistories(THistoryCombo* Server, THistoryCombo* User, QComboBox* Sender, QComboBox* Reply);

    // Only the first call with a non-empty IniName counts: it loads the lists from IniName and returns the file as
    // read, for the dialog's histories of its own; every other call returns nullptr.
    std::unique_ptr<TUnicodeIniFile> Load(const QString& IniName);
    // Write the address history, or every list, back to the file given to Load; nothing when none was loaded.
    void SaveAddresses() const;
    void SaveAll() const;

    // Puts ReplyTo, then Sender at the top of the address history and shows it.
    void AddAddresses(const QString& Sender, const QString& ReplyTo);
    // Offers the address history in the sender and reply fields; their texts stay.
    void ShowAddresses();

    // The address history; whoever changes it calls ShowAddresses.
    QStringList Addresses;

private:
    THistoryCombo* FServer;
    THistoryCombo* FUser;
    QComboBox* FSender;
    QComboBox* FReply;
    QString FIniName;
};
