#include "scheduler/StarterOptions.h"

#include <gtest/gtest.h>

namespace {

// What one command line asks for, in a line the test can compare.
std::string Describe(const TStarterOptions& o)
{
    static const char* const ends[] = {"-", "poweroff", "shutdown", "logoff", "restart"};
    static const char* const suspends[] = {"-", "standby", "hibernate"};
    return QStringLiteral("groups=%1 force=%2 term=%3 log=%4 prompt=%5 lock=%6 dark=%7 end=%8 suspend=%9 ini=%10 "
                          "err=%11 other=%12 ignored=%13")
        .arg(o.Groups.join(u'|'))
        .arg(o.Force)
        .arg(o.Term)
        .arg(o.LogModeGiven ? (o.WriteLog ? "1" : "0") : "-")
        .arg(o.Prompt)
        .arg(o.LockScreen)
        .arg(o.Dark)
        .arg(QString::fromLatin1(ends[static_cast<int>(o.End)]))
        .arg(QString::fromLatin1(suspends[static_cast<int>(o.Suspend)]))
        .arg(o.IniPath)
        .arg(o.ErrActions)
        .arg(o.Other.join(u'|'))
        .arg(o.IgnoredOptions.join(u'|'))
        .toStdString();
}

TEST(StarterOptionsTest, ReadsOneVocabularyInTheProgramsOrder)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Daily \"Week end\" /f /l:0 /e:s /t",
         "groups=Daily|Week end force=1 term=1 log=- prompt=0 lock=0 dark=0 end=shutdown suspend=- ini= err=0 "
         "other=/l:0 ignored="},
        {"Daily /FORCE -te /logmode:1 /pro /locks /d \"My Group\"",
         "groups=Daily|My Group force=1 term=1 log=1 prompt=1 lock=1 dark=1 end=- suspend=- ini= err=0 other= "
         "ignored="},
        // A lone "/" or "-" has the empty word, which every keyword begins with: the first of the program's own.
        {"/", "groups= force=1 term=0 log=- prompt=0 lock=0 dark=0 end=- suspend=- ini= err=0 other= ignored="},
        {"-", "groups= force=1 term=0 log=- prompt=0 lock=0 dark=0 end=- suspend=- ini= err=0 other= ignored="},
        // /end:lo is lockdown (shut down, lock first), /end:log logoff.
        {"/end:lo", "groups= force=0 term=0 log=- prompt=0 lock=1 dark=0 end=shutdown suspend=- ini= err=0 other= "
                    "ignored="},
        {"/end:log", "groups= force=0 term=0 log=- prompt=0 lock=0 dark=0 end=logoff suspend=- ini= err=0 other= "
                     "ignored="},
        {"/end:poweroff", "groups= force=0 term=0 log=- prompt=0 lock=0 dark=0 end=poweroff suspend=- ini= err=0 "
                          "other= ignored="},
        {"/end:RESTART /su:h", "groups= force=0 term=0 log=- prompt=0 lock=0 dark=0 end=restart suspend=hibernate "
                               "ini= err=0 other= ignored="},
        // An empty or unknown action word selects nothing and leaves an earlier action alone: shutting the
        // computer down for it would be a guess.
        {"/end:restart /end: /end:hybrid /suspend: /suspend:sleep",
         "groups= force=0 term=0 log=- prompt=0 lock=0 dark=0 end=restart suspend=- ini= err=0 other= "
         "ignored=/end:|/end:hybrid|/suspend:|/suspend:sleep"},
        {"/end:x /suspend", "groups= force=0 term=0 log=- prompt=0 lock=0 dark=0 end=- suspend=- ini= err=0 "
                            "other=/suspend ignored=/end:x"},
        {"/logmode: -prompt", "groups= force=0 term=0 log=1 prompt=1 lock=0 dark=0 end=- suspend=- ini= err=0 "
                              "other= ignored="},
        {"/logmode:abc /logmode /l", "groups= force=0 term=0 log=1 prompt=0 lock=1 dark=0 end=- suspend=- ini= "
                                     "err=0 other=/logmode ignored="},
        {"/logmode:1 /logmode:0", "groups= force=0 term=0 log=0 prompt=0 lock=0 dark=0 end=- suspend=- ini= err=0 "
                                  "other= ignored="},
        {"/prompt:x /erractions:37", "groups= force=0 term=0 log=- prompt=0 lock=0 dark=0 end=- suspend=- ini= "
                                     "err=37 other=/prompt:x ignored="},
        // The start-up's options, however short, are neither lockscreen nor logmode nor group names.
        {"/:1 /l:de /lang:en /portable", "groups= force=0 term=0 log=- prompt=0 lock=0 dark=0 end=- suspend=- ini= "
                                         "err=0 other=/:1|/l:de|/lang:en|/portable ignored="},
        // An absolute path is a group name, and so is a word that is no keyword; a "," does not split a name.
        {"\"/ini:/home/u/My Settings/\" /home/u/Group /forse \"A,B\"",
         "groups=/home/u/Group|/forse|A,B force=0 term=0 log=- prompt=0 lock=0 dark=0 end=- suspend=- "
         "ini=/home/u/My Settings/ err=0 other= ignored="},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(Describe(ParseStarterOptions(QString::fromUtf8(line))), expected) << line;

    // The program's arguments: an empty one names no group.
    EXPECT_EQ(ParseStarterArguments({"", "Daily", "/force"}).Groups, QStringList{"Daily"});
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
        // /term on its own, /prompt with /end:, /dark, the start-up's and unknown options survive an edit.
        {"G /term", "G /force /term"},
        {"G /prompt /end:restart /dark -x:1 /lang:de", "G /force /prompt /end:restart /dark -x:1 /lang:de"},
        {"G /end:poweroff /erractions:5", "G /force /end:poweroff /erractions:5"},
        {"G /end:lockdown", "G /force /lockscreen /end:shutdown"},
        // An action word that selected nothing is not written again.
        {"G /end:hybrid /suspend:", "G /force"},
    };
    for (const auto& [line, expected] : roundTrips) {
        const QString built = BuildStarterOptions(ParseStarterOptions(QString::fromUtf8(line)));
        EXPECT_EQ(built.toStdString(), expected) << line;
        // What is built reads back as the same request.
        EXPECT_EQ(Describe(ParseStarterOptions(built)), Describe([&] {
                      TStarterOptions p = ParseStarterOptions(QString::fromUtf8(line));
                      p.Force = true;
                      p.IgnoredOptions.clear();
                      return p;
                  }()))
            << line;
    }
}

} // namespace
