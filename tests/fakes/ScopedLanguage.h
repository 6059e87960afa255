#pragma once

#include "foundation/Language.h"
#include "foundation/ProgramInfo.h"
#include "foundation/Translate.h"
#include "tests/fakes/ScopedEnv.h"

#include <QDir>
#include <QTemporaryDir>

#include <clocale>
#include <memory>
#include <string>
#include <vector>

extern "C" int _nl_msg_cat_cntr;

// A test's own language surroundings: no language variables, the application-data folder and the registry
// in a temporary folder, the C locale as unattended runs have it, and no text domains. On destruction the
// environment, the locale, the program paths and the language unit are as before, and gettext forgets what
// it looked up meanwhile.
class TScopedLanguage
{
public:
    TScopedLanguage() : FMessages(std::setlocale(LC_MESSAGES, nullptr))
    {
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
            SetEnv(name, std::nullopt);
        SetEnv("XDG_CONFIG_HOME", Path("config"));
        SetEnv("QV_REGISTRY_DIR", Path("registry"));
        QDir().mkpath(Path("config"));
        QDir().mkpath(Path("registry"));
        std::setlocale(LC_MESSAGES, "C");
        ResetLanguage();
        ClearTextDomains();
    }
    ~TScopedLanguage()
    {
        while (!FEnv.empty())
            FEnv.pop_back();
        std::setlocale(LC_MESSAGES, FMessages.c_str());
        ++_nl_msg_cat_cntr;
        InitProgramPaths();
        ResetLanguage();
        ClearTextDomains();
    }
    TScopedLanguage(const TScopedLanguage&) = delete;
    TScopedLanguage& operator=(const TScopedLanguage&) = delete;

    void SetEnv(const char* Name, const std::optional<QString>& Value)
    {
        FEnv.push_back(std::make_unique<TScopedEnvVar>(Name, Value));
    }
    // A path in the temporary folder.
    QString Path(const QString& Name) const { return FDir.filePath(Name); }

private:
    QTemporaryDir FDir;
    std::string FMessages;
    std::vector<std::unique_ptr<TScopedEnvVar>> FEnv;
};
