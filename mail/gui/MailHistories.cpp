/*
 * Loads mail field histories from one settings file and writes them back, with a single address
 * list feeding both the sender and reply combos. Load has to come first: it stores the file name,
 * without which both save methods do nothing.
 */
#include "mail/gui/MailHistories.h"

#include "foundation/ListUtils.h"
#include "foundation/UnicodeIniFile.h"
#include "foundation/gui/HistoryCombo.h"

#include <QComboBox>

namespace {

const QString ServerSection = QStringLiteral("SmtpServer");
const QString UserSection = QStringLiteral("MailUser");
const QString AddressSection = QStringLiteral("MailTo");
const QString AddressPrefix = QStringLiteral("Address");
constexpr int MaxAddresses = 50;

} // namespace

TMailHistories::TMailHistories(THistoryCombo* Server, THistoryCombo* User, QComboBox* Sender, QComboBox* Reply)
    : FServer(Server), FUser(User), FSender(Sender), FReply(Reply)
{
}

std::unique_ptr<TUnicodeIniFile> TMailHistories::Load(const QString& IniName)
{
    // An empty name leaves the object unloaded, so a later call can still load; once a name is
    // stored, further calls return null. Otherwise the caller owns the returned reader and can
    // read more sections from it.
    if (IniName.isEmpty() || !FIniName.isEmpty())
        return nullptr;
    FIniName = IniName;
    auto ini = TUnicodeIniFile::CreateForRead(IniName);
    FServer->LoadFromIni(*ini, ServerSection);
    FUser->LoadFromIni(*ini, UserSection);
    LoadHistory(*ini, AddressSection, AddressPrefix, Addresses, MaxAddresses, false);
    ShowAddresses();
    return ini;
}

void TMailHistories::SaveAddresses() const
{
    if (!FIniName.isEmpty())
        SaveHistoryList(FIniName, AddressSection, AddressPrefix, false, Addresses, false);
}

void TMailHistories::SaveAll() const
{
    if (FIniName.isEmpty())
        return;
    FServer->HistoryList().SaveToIni(FIniName, ServerSection, false);
    FUser->HistoryList().SaveToIni(FIniName, UserSection, false);
    SaveAddresses();
}

void TMailHistories::AddAddresses(const QString& Sender, const QString& ReplyTo)
{
    AddToHistoryList(Addresses, ReplyTo);
    AddToHistoryList(Addresses, Sender);
    ShowAddresses();
}

void TMailHistories::ShowAddresses()
{
    for (QComboBox* combo : {FSender, FReply}) {
        // Refilling an editable combo replaces its edit text, as the first item added becomes
        // current, so the typed text is kept and put back.
        const QString text = combo->currentText();
        combo->clear();
        combo->addItems(Addresses);
        combo->setEditText(text);
    }
}
