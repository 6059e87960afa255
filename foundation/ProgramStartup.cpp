#include "foundation/ProgramStartup.h"

#include "foundation/Language.h"
#include "foundation/ProgramInfo.h"
#include "foundation/WinApiUtils.h"

void InitProgram(const TProgramDescription& Program, const QStringList& Args)
{
    // The other foundation parts need nothing at this point: the suite's settings and the style capture
    // their start values on first use, and what the original looked up in system libraries is fixed by the
    // build here.
    InitProgramPaths();
    TFileVersionInfo version;
    version.Company = Program.Owner;
    version.Description = Program.Name;
    version.Version = Program.Version;
    version.InternalName = Program.Name;
    version.Copyright = Program.Owner;
    SetOwnVersionInfo(ProgramExePath(), version);
    ResetLanguage();

    // Font objects need no exclusion from translation: the toolkit translates texts only, never fonts.
    const QString folder = GetIniPathFromRegistry(QString::fromLatin1(DefaultIniPath));
    InitTranslation(folder, QString::fromLatin1(SuiteConfigFileName), Program.TextDomains, Args);
}
