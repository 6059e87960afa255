/*
 * Chooses Qt's platform through the environment, which QApplication reads when it is constructed.
 */
#include "foundation/gui/DisplayPlatform.h"

#include "foundation/gui/ShowMsgDialog.h"

#include <QtGlobal>

void PrepareDisplayPlatform()
{
    // A variable set to an empty text counts as unset.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    InstallMsgDialog();
}
