#pragma once

// Which monitor a form that is centred without a window to centre on goes to. The message box and the
// placement of forms both take it.
enum TDefaultMonitor { dmDesktop, dmPrimary, dmMainForm, dmActiveForm };
