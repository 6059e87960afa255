#include "scheduler/StarterOptions.h"

#include <gtest/gtest.h>

namespace {

// What one command line asks for, in a line the test can compare.
std::string Describe(const TStarterOptions& o)
{
    static const char* const ends[] = {"-", "poweroff", "shutdown", "logoff", "restart"};
    static const char* const suspends[] = {"-", "standby", "hibernate"};
    return QStringLiteral("groups=%1 force=%2 term=%3 log=%4 prompt=%5 lock=%6 end=%7 suspend=%8 ini=%9 err=%10 "
                          "other=%11")
        .arg(o.Groups.join(u'|'))
        .arg(o.Force)
        .arg(o.Term)
        .arg(o.LogModeGiven ? (o.WriteLog ? "1" : "0") : "-")
        .arg(o.Prompt)
        .arg(o.LockScreen)
        .arg(QString::fromLatin1(ends[static_cast<int>(o.End)]))
        .arg(QString::fromLatin1(suspends[static_cast<int>(o.Suspend)]))
        .arg(o.IniPath)
        .arg(o.ErrActions)
        .arg(o.Other.join(u'|'))
        .toStdString();
}

TEST(StarterOptionsTest, ReadsOneVocabularyInTheProgramsOrder)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Daily \"Week end\" /f /l:0 /e:s /t",
         "groups=Daily|Week end force=1 term=1 log=0 prompt=0 lock=0 end=shutdown suspend=- ini= err=0 other="},
        // /end: alone is shutdown, /end:lo lockdown (shut down, lock first), /end:log logoff.
        {"/end:", "groups= force=0 term=0 log=- prompt=0 lock=0 end=shutdown suspend=- ini= err=0 other="},
        {"/end:lo", "groups= force=0 term=0 log=- prompt=0 lock=1 end=shutdown suspend=- ini= err=0 other="},
        {"/end:log", "groups= force=0 term=0 log=- prompt=0 lock=0 end=logoff suspend=- ini= err=0 other="},
        {"/end:poweroff", "groups= force=0 term=0 log=- prompt=0 lock=0 end=poweroff suspend=- ini= err=0 other="},
        {"/end:x /suspend", "groups= force=0 term=0 log=- prompt=0 lock=0 end=- suspend=- ini= err=0 other=/suspend"},
        {"/suspend: /logmode: -prompt",
         "groups= force=0 term=0 log=1 prompt=1 lock=0 end=- suspend=standby ini= err=0 other="},
        {"/logmode:abc /logmode /l",
         "groups= force=0 term=0 log=1 prompt=0 lock=1 end=- suspend=- ini= err=0 other=/logmode"},
        {"/prompt:x /su:h /erractions:37",
         "groups= force=0 term=0 log=- prompt=0 lock=0 end=- suspend=hibernate ini= err=37 other=/prompt:x"},
        {"\"/ini:/home/u/My Settings/\" /home/u/Group",
         "groups=/home/u/Group force=0 term=0 log=- prompt=0 lock=0 end=- suspend=- ini=/home/u/My Settings/ err=0 "
         "other="},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(Describe(ParseStarterOptions(QString::fromUtf8(line))), expected) << line;
}

TEST(StarterOptionsTest, BuildsInAFixedOrderAndKeepsWhatItDoesNotKnow)
{
    TStarterOptions o;
    o.Groups = QStringList{QStringLiteral("Daily"), QStringLiteral("Weekly")};
    o.WriteLog = true;
    o.End = TStarterEnd::Shutdown;
    o.Term = true;
    EXPECT_EQ(BuildStarterOptions(o), QStringLiteral("Daily Weekly /force /logmode:1 /end:shutdown /term"));

    const std::pair<const char*, const char*> roundTrips[] = {
        {"\"Week end\" /force \"/ini:/home/u/My Settings/\"", "\"Week end\" /force \"/ini:/home/u/My Settings/\""},
        // /term on its own, /prompt with /end:, /dark and unknown options survive an edit.
        {"G /term", "G /force /term"},
        {"G /prompt /end:restart /dark -x:1", "G /force /prompt /end:restart /dark -x:1"},
        {"G /end:poweroff /erractions:5", "G /force /end:poweroff /erractions:5"},
        {"G /end:lockdown", "G /force /lockscreen /end:shutdown"},
    };
    for (const auto& [line, expected] : roundTrips) {
        const QString built = BuildStarterOptions(ParseStarterOptions(QString::fromUtf8(line)));
        EXPECT_EQ(built.toStdString(), expected) << line;
        // What is built reads back as the same request.
        EXPECT_EQ(Describe(ParseStarterOptions(built)), Describe([&] {
                      TStarterOptions p = ParseStarterOptions(QString::fromUtf8(line));
                      p.Force = true;
                      return p;
                  }()))
            << line;
    }
}

} // namespace
