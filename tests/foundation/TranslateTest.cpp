/*
 * Checks that registering a text domain twice keeps one entry and that untranslated or empty text
 * comes back as given.
 */
#include "foundation/Translate.h"

#include <gtest/gtest.h>

TEST(Translate, UntranslatedTextComesBackUnchanged)
{
    ClearTextDomains();
    AddTextDomain("Units");
    AddTextDomain("Units");
    EXPECT_EQ(TextDomains(), QStringList{"Units"});
    EXPECT_EQ(Tr("Error code"), "Error code");
    EXPECT_TRUE(Tr("").isEmpty());
}
