/*
 * Checks how PrepareDisplayPlatform sets QT_QPA_PLATFORM from the display variables. Each case
 * saves the environment, sets its own values, makes the call and compares, and the guard object
 * then restores what was there before.
 */
#include "foundation/gui/DisplayPlatform.h"
#include "foundation/ShowMessageDlg.h"

#include <gtest/gtest.h>

namespace {

// Sets the display variables for one case and puts the old values back afterwards.
class DisplayEnvironment
{
public:
    DisplayEnvironment()
    {
        for (const char* name : Names) {
            // Kept apart from the value because qgetenv returns an empty array both for an unset
            // and for an empty variable.
            FWasSet.append(qEnvironmentVariableIsSet(name));
            FValues.append(qgetenv(name));
        }
    }
    ~DisplayEnvironment()
    {
        for (int i = 0; i < 3; ++i) {
            if (FWasSet[i])
                qputenv(Names[i], FValues[i]);
            else
                qunsetenv(Names[i]);
        }
    }
    static void Set(const char* Name, const char* Value)
    {
        // Null removes the variable, while "" sets it empty; the first two cases need that
        // difference.
        if (Value)
            qputenv(Name, Value);
        else
            qunsetenv(Name);
    }
    static constexpr const char* Names[3] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

private:
    QList<bool> FWasSet;
    QList<QByteArray> FValues;
};

TEST(DisplayPlatform, OffscreenOnlyWithoutAnyDisplay)
{
    struct Case
    {
        const char* Display;
        const char* Wayland;
        const char* Platform;
        const char* Expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "offscreen"},
        {"", "", "", "offscreen"},
        {":0", nullptr, nullptr, ""},
        {nullptr, "wayland-0", nullptr, ""},
        {nullptr, nullptr, "xcb", "xcb"},
        {":1", nullptr, "minimal", "minimal"},
    };
    for (const Case& c : cases) {
        DisplayEnvironment saved;
        DisplayEnvironment::Set("DISPLAY", c.Display);
        DisplayEnvironment::Set("WAYLAND_DISPLAY", c.Wayland);
        DisplayEnvironment::Set("QT_QPA_PLATFORM", c.Platform);
        PrepareDisplayPlatform();
        EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), QByteArray(c.Expected))
            << (c.Display ? c.Display : "-") << " " << (c.Wayland ? c.Wayland : "-") << " "
            << (c.Platform ? c.Platform : "-");
    }
    // The dialog is not part of the saved environment, so it is reset here for the tests that
    // follow.
    MessageBox::SetDialog(nullptr);
}

} // namespace
