/*
 * Sets up display, program data and language around the making of the application object, and the
 * style after it. StartProgram registers ActivateLanguage, which Qt runs while it constructs the
 * application. ApplyStartupStyle is a separate, later step, as it needs the dark option.
 */
#include "foundation/gui/ProgramStartup.h"

#include "foundation/Language.h"
#include "foundation/QvSettings.h"
#include "foundation/Translate.h"
#include "foundation/gui/DisplayPlatform.h"
#include "foundation/gui/StyleUtils.h"
#include "platform/gui/DarkStyle.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace {

QPointer<QTranslator>& ToolkitTranslator()
{
    // The application is the translator's parent and deletes it at its end; the QPointer then
    // turns null, so a later delete does no harm.
    static QPointer<QTranslator> translator;
    return translator;
}

// Runs inside the QApplication's constructor, after it has set the locale from the environment.
void ActivateLanguage()
{
    UseLanguage(LanguageCode());
    InitDateTimePatterns();
    delete ToolkitTranslator();
    if (!TextDomains().contains(QLatin1String(ToolkitTextDomain)) || !IsLanguageCode(LanguageCode()))
        return;
    auto* translator = new QTranslator(QCoreApplication::instance());
    // The language code DE, for instance, gives a catalogue name ending in "_de".
    if (translator->load(QLatin1String(ToolkitTextDomain) + u'_' + LanguageCode().toLower(),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator))
        ToolkitTranslator() = translator;
    else
        delete translator;
}

} // namespace

void StartProgram(const TProgramDescription& Program, int argc, char** argv)
{
    PrepareDisplayPlatform();
    QStringList args;
    // Starts at 1 to leave out argv[0], the program's own name.
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    InitProgram(Program, args);
    // Called at once when the application object already exists.
    qAddPreRoutine(ActivateLanguage);
}

void ApplyStartupStyle(bool DarkOption)
{
    SetDarkStyleName(TDarkStyle::Name);
    // DarkOption comes first: when it is true, the setting is not read.
    if (DarkOption)
        SetStyleMode(true);
    else if (ReadDarkModeSetting())
        ApplyWindowsStyleMode();
}
