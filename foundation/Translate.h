#pragma once

#include <QString>
#include <QStringList>

// Run-time translation of the suite's resource strings through GNU gettext. A text is looked up in the
// program's text domains in the order they were added; the first domain with a translation wins, and an
// untranslated text comes back as it is.
//
// The catalogues are "<locale folder>/<language>/LC_MESSAGES/<domain>.mo". The locale folder is the first that
// exists of: the program folder's "../share/locale" (an installed program, or one in the build tree), the
// build tree's locale folder, and the installation prefix's; a domain is bound to it when it is first added
// or used, and again when the language changes. Catalogues are read as UTF-8.

QString Tr(const char* text);

// Translation in one named domain only.
QString TrDomain(const char* domain, const char* text);

// The text domain of the shared dialogs and the message boxes, and translation in it.
inline constexpr char DialogsTextDomain[] = "dialogs";
QString TrD(const char* text);

// Marks a text for extraction without translating it where it is defined.
#define QV_TR_NOOP(text) text

// The toolkit's own texts (standard buttons, file dialogs) are not in a gettext catalogue: this domain stands
// for them in a program's domain list, and the start-up loads the toolkit's catalogue of the language for it.
inline constexpr char ToolkitTextDomain[] = "qtbase";

void AddTextDomain(const QString& domain);
QStringList TextDomains();
void ClearTextDomains();

// The folder the text domains are bound to (see above).
QString LocaleDir();

// True for a code that may select catalogues: two letters of the Latin alphabet, either case.
bool IsLanguageCode(const QString& Code);

// Switches translation to the language Code ("de"; case ignored). A code that is not a language code selects
// no catalogue, like a language without translations: the texts stay untranslated.
//
// gettext takes the language from the environment variable LANGUAGE, which is set here (and so passes to
// the programs started later), but ignores it while the messages locale is "C", as it is in most unattended
// runs; that locale then becomes "C.UTF-8", which every glibc system has and which changes nothing else.
// Creating the QApplication resets the locale from the environment: call this again after that.
void UseLanguage(const QString& Code);
