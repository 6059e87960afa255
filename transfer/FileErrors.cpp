#include "transfer/FileErrors.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/Translate.h"

QString SystemErrorText(int32_t Code)
{
    return SafeFormat(Tr("System error: %s"), SystemErrorMsg(Code));
}
