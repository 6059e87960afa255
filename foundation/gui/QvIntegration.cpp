#include "foundation/gui/QvIntegration.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/QvIntegration.h"
#include "foundation/ShowMessageDlg.h"
#include "foundation/Translate.h"
#include "foundation/WinDevUtils.h"
#include "foundation/gui/ListUtils.h"
#include "foundation/gui/WinUtils.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QUrl>
#include <QWidget>

namespace {

// Eats the tool-tip events of the widgets it is installed on.
class THintBlocker : public QObject
{
public:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        return Event->type() == QEvent::ToolTip || QObject::eventFilter(Watched, Event);
    }
};

THintBlocker& HintBlocker()
{
    static THintBlocker blocker;
    return blocker;
}

} // namespace

void ShowHelp(const QString& Topic)
{
    const QString startPage = GetHelpFileName();
    // A topic may name a place in its page ("qv-options.html#mail"): the file is the part before the "#".
    const qsizetype hash = Topic.indexOf(u'#');
    const QString page = Topic.isEmpty() ? startPage : AddPath(QFileInfo(startPage).path(), Topic.left(hash));
    QUrl url = QUrl::fromLocalFile(page);
    if (hash >= 0)
        url.setFragment(Topic.mid(hash + 1));
    if (!QFileInfo(page).isFile()) {
        ErrorDialog(Tr("Help is not available on this system!"));
        return;
    }
    // The page is there, only a program to show it is not (no desktop launcher such as xdg-open): its address
    // lets the user open it by hand.
    if (!QDesktopServices::openUrl(url))
        ErrorDialog(SafeFormat(Tr("No program was found to show the help. Open this address in a web browser:\r\n%s"),
                               url.toString(QUrl::FullyEncoded)));
}

QString ToggleVolumePath(const QString& Path)
{
    QString label;
    if (Path.startsWith(u':')) {
        QString path = Path;
        return VolumeToDrive(path, label, true) == VolumeResult::Found ? path : QString();
    }
    // A label holding ":" cannot be written in the volume-name syntax.
    if (IsLocalOrRemovable(Path) && GetVolumeLabel(Path, label) && !label.isEmpty() && !label.contains(u':'))
        return u':' + label + u':' + PathDelim + RemoveDrive(Path);
    ErrorDialogAt(GetCursorPoint(), Tr("No volume name available for ") + ExtractFileDrive(Path));
    return QString();
}

void SetShowHints(QWidget* Control, bool Value)
{
    if (Control == nullptr)
        return;
    for (QWidget* child : Control->findChildren<QWidget*>()) {
        if (Value)
            child->removeEventFilter(&HintBlocker());
        else
            child->installEventFilter(&HintBlocker());
    }
}

void AddTextToHistoryCombo(QComboBox* Combo)
{
    AddToHistoryCombo(Combo, Combo->currentText());
}
