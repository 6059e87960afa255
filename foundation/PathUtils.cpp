#include "foundation/PathUtils.h"

#include "platform/MountTable.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Position of the dot that starts the extension, or -1 when the last component has none.
qsizetype ExtensionDot(const QString& Name)
{
    for (qsizetype i = Name.size() - 1; i >= 0; --i) {
        if (Name[i] == u'.')
            return i;
        if (Name[i] == PathDelim)
            return -1;
    }
    return -1;
}

QString WithoutLeadingDot(const QString& Ext)
{
    return Ext.startsWith(u'.') ? Ext.sliced(1) : Ext;
}

// ":LABEL:..." names a path below the mount point of the volume with that label.
bool IsVolumePath(const QString& Path)
{
    if (!Path.startsWith(u':'))
        return false;
    const qsizetype end = Path.indexOf(u':', 1);
    return end > 1 && !QStringView(Path).sliced(1, end - 1).contains(PathDelim);
}

bool IsInvalidFileNameChar(QChar c)
{
    return c.unicode() < 32 || QStringView(u"\"*/:<>?\\|").contains(c);
}

} // namespace

QString AddPathDelimiter(const QString& Path)
{
    if (Path.isEmpty() || Path.endsWith(PathDelim))
        return Path;
    return Path + PathDelim;
}

QString GetExtension(const QString& Name)
{
    const qsizetype dot = ExtensionDot(Name);
    return dot < 0 ? QString() : Name.sliced(dot + 1);
}

QString DelExtension(const QString& Name)
{
    const qsizetype dot = ExtensionDot(Name);
    return dot < 0 ? Name : Name.first(dot);
}

QString ChangeExtension(const QString& Name, const QString& Ext)
{
    if (Name.isEmpty())
        return QString();
    const QString ext = WithoutLeadingDot(Ext);
    return ext.isEmpty() ? DelExtension(Name) : DelExtension(Name) + u'.' + ext;
}

QString AddExtension(const QString& Name, const QString& Ext, int Mode)
{
    if (Name.isEmpty() || Ext.isEmpty())
        return Name;
    if (Mode == 0 && ExtensionDot(Name) >= 0 &&
        GetExtension(Name).compare(WithoutLeadingDot(Ext), Qt::CaseInsensitive) == 0)
        return Name;
    if (Mode == 1)
        return ChangeExtension(Name, Ext);
    const QString base = Name.endsWith(u'.') ? Name.chopped(1) : Name;
    return Ext.startsWith(u'.') ? base + Ext : base + u'.' + Ext;
}

QString AppendToBaseName(const QString& Name, const QString& Text, const QString& Ext)
{
    if (Ext.isEmpty() || Ext.startsWith(u'.'))
        return DelExtension(Name) + Text + Ext;
    return DelExtension(Name) + Text + u'.' + Ext;
}

QString InsertBeforeExtension(const QString& Name, const QString& Text)
{
    return AppendToBaseName(Name, Text, GetExtension(Name));
}

QString AddPath(const QString& Dir, const QString& Name)
{
    if (Name.isEmpty())
        return Dir;
    if (Dir.isEmpty())
        return Name;
    return AddPathDelimiter(Dir) + Name;
}

QString MakeFileName(const QString& Dir, const QString& Name, const QString& DefExt)
{
    const QString ext = WithoutLeadingDot(DefExt);
    // Only the last component decides: a dot in a folder name is no extension of the file.
    const QString name = (ExtensionDot(Name) < 0 && !ext.isEmpty()) ? Name + u'.' + ext : Name;
    if (Dir.isEmpty() || IsAbsolutePath(name))
        return name;
    return AddPathDelimiter(Dir) + name;
}

bool IsAbsolutePath(const QString& Path)
{
    return Path.startsWith(PathDelim) || IsVolumePath(Path);
}

QString MakeAbsolutePath(const QString& Base, const QString& Path)
{
    return IsAbsolutePath(Path) ? Path : AddPathDelimiter(Base) + Path;
}

QString ExpandFilePath(const QString& Path)
{
    if (Path.isEmpty() || IsAbsolutePath(Path))
        return Path;
    const QString full = QDir::cleanPath(QDir::current().absoluteFilePath(Path));
    return Path.endsWith(PathDelim) ? AddPathDelimiter(full) : full;
}

bool IsSubPath(const QString& Base, const QString& Path)
{
    return !Base.isEmpty() && AddPathDelimiter(Path).startsWith(AddPathDelimiter(Base));
}

bool SamePath(const QString& A, const QString& B)
{
    return !A.isEmpty() && AddPathDelimiter(A) == AddPathDelimiter(B);
}

QString MakeRelativePath(const QString& Base, const QString& Path)
{
    if (SamePath(Base, Path))
        return QString();
    if (IsSubPath(Base, Path))
        return Path.sliced(AddPathDelimiter(Base).size());
    return Path;
}

QString RemoveDrive(const QString& Path)
{
    const QString dir = GetExistingDir(Path, QString());
    if (dir.isEmpty())
        return Path;
    // The mount table lists resolved paths; resolve the existing part so that a symbolic link on the way
    // (a linked home folder, say) still finds its mount point. The part that does not exist yet follows as is.
    const QString canonicalDir = QFileInfo(dir).canonicalFilePath();
    QString rest = Path.sliced(dir.size());
    if (rest.startsWith(PathDelim))
        rest.remove(0, 1);
    const QString full = AddPath(canonicalDir, rest);
    TMountEntry mount;
    if (!MountTable::MountOf(full, mount))
        return Path;
    return MakeRelativePath(mount.MountPoint, Path.endsWith(PathDelim) ? AddPathDelimiter(full) : full);
}

QString GetParentDir(const QString& Path)
{
    const QString path = (Path.size() > 1 && Path.endsWith(PathDelim)) ? Path.chopped(1) : Path;
    const qsizetype last = path.lastIndexOf(PathDelim);
    if (last > 0)
        return path.first(last);
    if (last == 0)
        return QString(PathDelim);
    return path;
}

QString GetExistingDir(const QString& Path, const QString& Default)
{
    // Volume syntax and relative paths are no file-system paths: there is nothing to look up.
    if (!Path.startsWith(PathDelim))
        return Default;
    if (QFileInfo(Path).isDir())
        return Path;
    if (Path.startsWith(QStringLiteral("//")))
        return Default;
    // Each step shortens the path until the root, which is its own parent; stopping there means the loop ends
    // for every input.
    QString current = Path;
    for (;;) {
        const QString parent = GetParentDir(current);
        if (parent == current)
            return Default;
        current = parent;
        if (QFileInfo(current).isDir())
            return current;
    }
}

QString ShortenPath(const QString& Path, int MaxLen)
{
    const qsizetype length = Path.size();
    if (MaxLen <= 3 || length <= MaxLen)
        return Path;
    const auto tail = [&] { return QStringLiteral("...") + Path.right(MaxLen - 3); };
    const qsizetype last = Path.lastIndexOf(PathDelim, length - 2);
    if (last < 0)
        return tail();
    for (qsizetype p = last - 1; p >= 0; --p) {
        p = Path.lastIndexOf(PathDelim, p);
        if (p < 0)
            break;
        if (p + 3 + (length - last) <= MaxLen)
            return Path.first(p + 1) + QStringLiteral("...") + Path.sliced(last + 1);
    }
    return tail();
}

bool IsValidFileName(const QString& Name)
{
    for (const QChar c : Name) {
        if (IsInvalidFileNameChar(c))
            return false;
    }
    return true;
}

QString MakeValidFileName(const QString& Name, QChar Ch)
{
    // "." and ".." name a folder itself and its parent, never a file or folder of that name.
    if (!IsNotDotDir(Name))
        return QString(Name.size(), Ch);
    QString result = Name;
    for (QChar& c : result) {
        if (IsInvalidFileNameChar(c))
            c = Ch;
    }
    return result;
}

bool IsNotDotDirEx(const QString& Name, const QString& Chars)
{
    if (Name == u"." || Name == u"..")
        return false;
    return Name.isEmpty() || !Chars.contains(Name[0]);
}

bool IsNotDotDir(const QString& Name)
{
    return IsNotDotDirEx(Name, QString());
}
