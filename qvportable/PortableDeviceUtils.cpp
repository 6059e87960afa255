/*
 * Turns what a device session reports into a flat list of objects that can be found by index, ID,
 * name or path. The manager keeps a snapshot of the attached devices and at most one open device;
 * opening it starts the session and creates an empty content, so its Refresh must run before a
 * lookup can find anything. Refresh walks the device from the top and stores each object once,
 * with parents and children linked by list index. An object's type, format and names are worked
 * out on demand from its record. Failures surface in three ways: an exception on opening, an error
 * list while walking, and HRESULT codes on reading.
 */
#include "qvportable/PortableDeviceUtils.h"

#include "foundation/Clock.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/Translate.h"
#include "platform/WinErrors.h"
#include "transfer/XlFileUtils.h"

#include <iterator>

namespace QvPortable {

namespace {

const QChar PathSeparator = u'\\';

// One row of the format table. An empty Extension means that the format has none of its own.
struct TFormatEntry
{
    // Repeats the row's own position: lookups by format use the position and lookups by extension
    // return this field, so the two must agree.
    TObjectFormat Format;
    const char* Extension;
    TContentType ContentType;
};

// Every format in the order of TObjectFormat, with its extension and the content type of a file in it.
const TFormatEntry Formats[] = {
    {ofUnknown, "", ctGenericFile},
    {ofScript, "txt", ctProgram},
    {ofExecutable, "", ctProgram},
    {ofText, "txt", ctDocument},
    {ofHtml, "html", ctDocument},
    {ofDigPrintOrder, "dpof", ctGenericFile},
    {ofAudioInterchange, "aiff", ctAudio},
    {ofWave, "wav", ctAudio},
    {ofMp3, "mp3", ctAudio},
    {ofAvi, "avi", ctVideo},
    {ofMpeg, "mpeg", ctVideo},
    {ofAdvStream, "asf", ctVideo},
    {ofExif, "jpg", ctImage},
    {ofTiffEp, "tiffep", ctImage},
    {ofFlashPix, "flashpix", ctImage},
    {ofBmp, "bmp", ctImage},
    {ofCamImg, "ciff", ctImage},
    {ofGif, "gif", ctImage},
    {ofJpgInterchange, "jfif", ctImage},
    {ofPtCloudData, "pcd", ctImage},
    {ofPict, "pict", ctImage},
    {ofPng, "png", ctImage},
    {ofTiff, "tiff", ctImage},
    {ofTiffIt, "tiffit", ctImage},
    {ofJp2, "jp2", ctImage},
    {ofJpX, "jpx", ctImage},
    {ofWinImg, "wim", ctGenericFile},
    {ofWma, "wma", ctAudio},
    {ofWmv, "wmv", ctVideo},
    {ofWplPlaylist, "wpl", ctPlayList},
    {ofM3uPlaylist, "m3u", ctPlayList},
    {ofMplPlaylist, "mpl", ctPlayList},
    {ofAsxPlaylist, "asx", ctPlayList},
    {ofPlsPlaylist, "pls", ctPlayList},
    {ofAbstractContactGroup, "", ctGenericFile},
    {ofAbstractMediaCast, "", ctGenericFile},
    {ofVCalendar, "vcs", ctCalendar},
    {ofICalendar, "ics", ctCalendar},
    {ofAbstractContact, "", ctGenericFile},
    {ofVCard2, "vcf", ctContact},
    {ofVCard3, "vcf", ctContact},
    {ofIcon, "ico", ctImage},
    {ofXml, "xml", ctDocument},
    {ofAdvAudioCoding, "aac", ctAudio},
    {ofAudible, "aax", ctAudio},
    {ofFlac, "flac", ctAudio},
    {ofOgg, "ogg", ctAudio},
    {ofMp4, "mp4", ctVideo},
    {ofM4a, "m4a", ctAudio},
    {ofMp2, "mp2", ctVideo},
    {ofMSWord, "doc", ctDocument},
    {ofCompiledHtml, "chm", ctDocument},
    {ofMSExel, "xls", ctDocument},
    {ofMSPowerpoint, "pps", ctDocument},
    {ofNetworkAssoc, "", ctGenericFile},
    {ofX509Ceritficate, "x509", ctTypeCertificate},
    {ofMSWfc, "wfc", ctGenericFile},
    {of3Gp, "3gp", ctVideo},
    {of3Gpa, "gpa", ctAudio},
    {ofPropsOnly, "", ctGenericFile},
};
// Checks the number of rows, not their order. A new format needs its row at the same place as in
// the enumeration, because ContentType and ObjectFormatExtension index the table directly.
static_assert(std::size(Formats) == ofPropsOnly + 1);

// Extensions that name a format of the table under another spelling, and "txt", which is text, not a script.
const std::pair<const char*, TObjectFormat> ExtensionAliases[] = {
    {"txt", ofText}, {"jpeg", ofExif}, {"jpe", ofExif}, {"tif", ofTiff}, {"htm", ofHtml}, {"mpg", ofMpeg},
};

// The text after the last dot, without the dot: "a.tar.gz" gives "gz". A dot in first place starts
// a name rather than an extension, so ".nomedia" gives an empty text, as does a name ending in a
// dot.
QString ExtensionOf(const QString& FileName)
{
    const qsizetype dot = FileName.lastIndexOf(u'.');
    return dot > 0 ? FileName.sliced(dot + 1) : QString();
}

bool SameText(const QString& A, const QString& B)
{
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

} // namespace

// Separates files from containers for ObjectType. Every content type in the format table is listed
// here, so a record of kind File always becomes otFile; a new type used in the table must be added
// here too.
bool IsFileContentType(TContentType Type)
{
    switch (Type) {
    case ctImage:
    case ctDocument:
    case ctContact:
    case ctAudio:
    case ctVideo:
    case ctTelevision:
    case ctPlayList:
    case ctMemo:
    case ctEmail:
    case ctProgram:
    case ctGenericFile:
    case ctCalendar:
    case ctGenericMessage:
    case ctTypeCertificate:
    case ctMediaCast:
    case ctUnspecified:
        return true;
    default:
        return false;
    }
}

// The range check comes before the table access, so a number outside the enumeration gives an
// empty text.
QString ObjectFormatExtension(TObjectFormat Format)
{
    return Format >= 0 && Format < static_cast<int>(std::size(Formats)) ? QString::fromLatin1(Formats[Format].Extension)
                                                                        : QString();
}

// Finds the format by extension, ignoring case: "Photo.JPEG" becomes "jpeg", which the aliases
// turn into ofExif. A name with an extension found nowhere is ofUnknown, whose content type still
// makes it a generic file.
TObjectFormat ObjectFormatOfName(const QString& FileName)
{
    const QString extension = ExtensionOf(FileName).toLower();
    if (extension.isEmpty())
        return ofUnknown;
    // The aliases must be searched first: in the table "txt" would meet ofScript before ofText.
    for (const auto& [alias, format] : ExtensionAliases) {
        if (extension == QLatin1String(alias))
            return format;
    }
    // The first row wins where two share an extension, so "vcf" gives ofVCard2 and never ofVCard3.
    for (const TFormatEntry& entry : Formats) {
        if (extension == QLatin1String(entry.Extension))
            return entry.Format;
    }
    return ofUnknown;
}

EOleSysError::EOleSysError(const QString& Operation, int32_t Code)
    : EQvError(Operation + QStringLiteral(" : ") +
               (ErrorText(Code).isEmpty() ? Tr("<Unknown error code>") : SystemErrorMsg(Code))),
      FErrorCode(Code)
{
}

// Objects.

TPortableDeviceObject::TPortableDeviceObject(TPortableDeviceContent* Content, TDeviceObjectRecord Record, int Index,
                                             int ParentIndex, int Level)
    : FContent(Content), FRecord(std::move(Record)), FIndex(Index), FParentIndex(ParentIndex), FLevel(Level)
{
}

// The device itself and its storages both count as functional objects; ObjectType tells them
// apart.
TContentType TPortableDeviceObject::ContentType() const
{
    switch (FRecord.Kind) {
    case TDeviceObjectKind::Storage:
        return ctFunctionalObject;
    case TDeviceObjectKind::Folder:
        return ctFolder;
    case TDeviceObjectKind::File:
        // The index needs no check, since ObjectFormat returns only formats that have a row.
        return Formats[ObjectFormat()].ContentType;
    default:
        return ctUnknown;
    }
}

TObjectFormat TPortableDeviceObject::ObjectFormat() const
{
    if (FRecord.Kind != TDeviceObjectKind::File)
        return ofUnknown;
    // The original name goes first because the extension decides the format, and the object name
    // may come without one.
    return ObjectFormatOfName(FRecord.OriginalName.isEmpty() ? FRecord.Name : FRecord.OriginalName);
}

// Builds on ContentType. Of the functional objects, the one without a parent ID is the device and
// the others are storages.
TObjectType TPortableDeviceObject::ObjectType() const
{
    const TContentType type = ContentType();
    if (type == ctFunctionalObject)
        return ParentID().isEmpty() ? otDevice : otRoot;
    if (type == ctFolder)
        return otFolder;
    return IsFileContentType(type) ? otFile : otUnknown;
}

// Files prefer the original name, while folders, storages and the device prefer the object name.
// When both are empty the ID stands in, so a file with the ID "o12" is shown as "o12.data".
QString TPortableDeviceObject::DisplayName() const
{
    if (ObjectType() == otFile) {
        if (!OriginalName().isEmpty())
            return OriginalName();
        if (!ObjectName().isEmpty())
            return ObjectName();
        return ObjectID() + QStringLiteral(".data");
    }
    if (!ObjectName().isEmpty())
        return ObjectName();
    if (!OriginalName().isEmpty())
        return OriginalName();
    return ObjectID();
}

// The names from the storage down to this object, for example "Internal storage", "DCIM",
// "Camera". The device's name is left out, except when the object is the device itself.
QStringList TPortableDeviceObject::PathNames() const
{
    // Parents come before their children in the list, so the walk up ends at the device object.
    QStringList names(DisplayName());
    for (const TPortableDeviceObject* parent = FContent->GetObject(FParentIndex);
         parent != nullptr && parent->ObjectType() != otDevice; parent = FContent->GetObject(parent->ParentIndex()))
        names.prepend(parent->DisplayName());
    return names;
}

QString TPortableDeviceObject::Path() const
{
    return PathNames().join(PathSeparator);
}

// For display only: GetObjectByPath splits at "\" and would take this text as a single name.
QString TPortableDeviceObject::DisplayPath() const
{
    return PathNames().join(u'/');
}

QDateTime TPortableDeviceObject::CreationTime() const
{
    QDateTime time;
    // A time of 0 means that the device gave none. That and a time that cannot be converted both
    // yield the current time.
    if (FRecord.CreationTime != 0 && FileTimeToLocalDateTime(FRecord.CreationTime, time))
        return time;
    return Clock::currentDateTime();
}

QDateTime TPortableDeviceObject::LastWriteTime() const
{
    QDateTime time;
    if (FRecord.LastWriteTime != 0 && FileTimeToLocalDateTime(FRecord.LastWriteTime, time))
        return time;
    return Clock::currentDateTime();
}

TFileTime TPortableDeviceObject::LastWriteFileTime() const
{
    QDateTime time;
    // The conversion only tests whether the value is a usable time; the device's own value is
    // returned unchanged, so nothing is lost by rounding.
    if (FRecord.LastWriteTime != 0 && FileTimeToDateTime(FRecord.LastWriteTime, time))
        return FRecord.LastWriteTime;
    TFileTime now = 0;
    DateTimeToFileTime(now, Clock::currentDateTimeUtc());
    return now;
}

// Index counts this object's children, whereas FChildObjects holds positions in the content's
// list: child 0 may well be object 5.
TPortableDeviceObject* TPortableDeviceObject::GetChild(int Index) const
{
    if (Index < 0 || Index >= ChildCount())
        return nullptr;
    return FContent->GetObject(FChildObjects[static_cast<size_t>(Index)]);
}

// Looks at direct children only, ignoring case, and returns the first match. It compares the
// object name, not the name that DisplayName would choose.
TPortableDeviceObject* TPortableDeviceObject::GetChildByName(const QString& AName) const
{
    for (int i = 0; i < ChildCount(); ++i) {
        TPortableDeviceObject* child = GetChild(i);
        if (child != nullptr && SameText(child->ObjectName(), AName))
            return child;
    }
    return nullptr;
}

TPortableDeviceObject* TPortableDeviceObject::GetChildByOriginalName(const QString& AName) const
{
    for (int i = 0; i < ChildCount(); ++i) {
        TPortableDeviceObject* child = GetChild(i);
        if (child != nullptr && SameText(child->OriginalName(), AName))
            return child;
    }
    return nullptr;
}

// Completes a name that has no extension, so "IMG_1" becomes "IMG_1.jpg" when the object's
// extension is "jpg". An extension already there is kept even if it differs.
QString TPortableDeviceObject::AddNameExtension(const QString& AFilename) const
{
    const QString extension = ObjectExtension();
    if (extension.isEmpty() || !ExtensionOf(AFilename).isEmpty())
        return AFilename;
    return AFilename + u'.' + extension;
}

// Opens the object for reading through the device's session. The session's Win32 error is returned
// as an HRESULT.
int32_t TPortableDeviceObject::GetFileStream(TFileStreamData& AStreamData) const
{
    AStreamData.Reset();
    TDeviceSession* session = FContent->Device()->Session();
    const int error = session->OpenRead(ObjectID(), AStreamData.FileStream, AStreamData.BufferSize);
    if (error != WinError::Success) {
        // Drops whatever a failed open may have left, so that the caller does not find half-filled
        // stream data.
        AStreamData.Reset();
        return HResult::FromWin32(error);
    }
    return HResult::Ok;
}

// Fills the record from the list alone; the device is asked only when a stream is wanted. If
// opening the stream fails, the other fields stay filled and the result carries the error.
int32_t TPortableDeviceObject::GetFileData(TFileData& AFileData, bool AGetStream) const
{
    AFileData.Reset();
    AFileData.FileName = DisplayName();
    AFileData.FullPath = Path();
    AFileData.FileSize = Size();
    // The device's own creation time cannot be given to a copy, so the record carries the last-write time there
    // too, never an empty time that a caller could stamp on a copy as 1601.
    const TFileTime written = LastWriteFileTime();
    AFileData.TimeStamps.Valid = true;
    AFileData.TimeStamps.CreationTime = written;
    AFileData.TimeStamps.LastAccessTime = written;
    AFileData.TimeStamps.LastWriteTime = written;
    // Everything that is not a file is described as a directory, and AGetStream has no effect on
    // it.
    if (ObjectType() != otFile) {
        AFileData.FileAttr = FileAttribute::Directory;
        return HResult::Ok;
    }
    AFileData.FileAttr = FileAttribute::Normal;
    return AGetStream ? GetFileStream(AFileData.StreamData) : HResult::Ok;
}

// Content.

TPortableDeviceContent::TPortableDeviceContent(TPortableDevice* ADevice) : FDevice(ADevice) {}

// Rebuilds the whole list. All object pointers and indexes obtained earlier become invalid. False
// means that at least one folder could not be listed; the objects that were found remain usable
// and FErrorObjects names the failures.
bool TPortableDeviceContent::Refresh(const TFindObjects& ACallBack)
{
    FObjectList.clear();
    FIndexById.clear();
    FErrorObjects.Clear();
    FFindCallback = ACallBack;
    // The top object is made here rather than listed by the session. It sets no parent ID, which
    // is how ObjectType recognises it as the device.
    TDeviceObjectRecord device;
    device.Id = DeviceObjectId;
    device.Name = FDevice->DeviceName();
    device.Kind = TDeviceObjectKind::Storage;
    const bool result = AddObjectTree(device, nullptr);
    // The callback is kept in a member only so that the recursion can reach it, and is released
    // once the walk is over.
    FFindCallback = TFindObjects();
    return result;
}

// Adds the object, then its subtree, depth first. A device with two storages, the first holding
// DCIM\Camera, gets the indexes device 0, storage 1, DCIM 2, Camera 3, second storage 4.
bool TPortableDeviceContent::AddObjectTree(const TDeviceObjectRecord& Record, TPortableDeviceObject* Parent)
{
    const int index = ObjectCount();
    const int parentIndex = Parent != nullptr ? Parent->Index() : -1;
    const int level = Parent != nullptr ? Parent->Level() + 1 : 0;
    FObjectList.push_back(std::make_unique<TPortableDeviceObject>(this, Record, index, parentIndex, level));
    // This pointer survives the recursion although the list grows, because the list owns the
    // objects through pointers and only those are moved.
    TPortableDeviceObject* object = FObjectList.back().get();
    FIndexById.insert(object->ObjectID(), index);
    // The callback runs before the object is linked to its parent and before its children are
    // read, so it must not expect either.
    if (FFindCallback)
        FFindCallback(index, object->ObjectID());
    if (Parent != nullptr)
        Parent->AddChild(index);

    // Only folders have children to list, and only those whose names lead to them.
    if (object->ObjectType() == otFile || object->ObjectType() == otUnknown || object->UnreadableName())
        return true;
    QList<TDeviceObjectRecord> children;
    // A folder that cannot be listed stays in the list without children, and its ID is recorded
    // with the error.
    if (const int error = FDevice->Session()->Children(object->ObjectID(), children); error != WinError::Success) {
        FErrorObjects.AddError(object->ObjectID(), static_cast<uint32_t>(HResult::FromWin32(error)));
        return false;
    }
    // The recursive call stands before "&& result" so that one failed child does not keep its
    // siblings from being read.
    bool result = true;
    for (const TDeviceObjectRecord& child : children)
        result = AddObjectTree(child, object) && result;
    return result;
}

// Any index outside the list gives null. The parent index -1 of the device and the -1 for an
// unknown ID rely on this.
TPortableDeviceObject* TPortableDeviceContent::GetObject(int Index) const
{
    return Index >= 0 && Index < ObjectCount() ? FObjectList[static_cast<size_t>(Index)].get() : nullptr;
}

TPortableDeviceObject* TPortableDeviceContent::GetObjectByID(const QString& AObjectID) const
{
    return GetObject(FIndexById.value(AObjectID, -1));
}

// The search begins at AIndex itself and leaves AIndex on the match, so a caller must add one
// before asking for the next. A negative start counts as 0.
TPortableDeviceObject* TPortableDeviceContent::FindNextObject(TObjectType AObjectType, int& AIndex) const
{
    for (AIndex = std::max(AIndex, 0); AIndex < ObjectCount(); ++AIndex) {
        if (GetObject(AIndex)->ObjectType() == AObjectType)
            return GetObject(AIndex);
    }
    return nullptr;
}

TPortableDeviceObject* TPortableDeviceContent::DeviceObject() const
{
    int index = 0;
    return FindNextObject(otDevice, index);
}

int TPortableDeviceContent::RootCount() const
{
    int count = 0;
    for (const auto& object : FObjectList)
        count += object->ObjectType() == otRoot ? 1 : 0;
    return count;
}

int TPortableDeviceContent::FolderCount() const
{
    int count = 0;
    for (const auto& object : FObjectList)
        count += object->ObjectType() == otFolder ? 1 : 0;
    return count;
}

// Counts storages, not list positions: with storages at list indexes 1 and 4, Index 1 returns the
// object at 4. An Index without a storage gives null.
TPortableDeviceObject* TPortableDeviceContent::GetRootObject(int Index) const
{
    int index = 0;
    for (int found = 0; TPortableDeviceObject* root = FindNextObject(otRoot, index); ++found, ++index) {
        if (found == Index)
            return root;
    }
    return nullptr;
}

// Resolves "storage\folder\..." step by step, ignoring case. The storage is matched by display
// name and each further component by object name among the children of the one before.
TPortableDeviceObject* TPortableDeviceContent::GetObjectByPath(const QString& APath) const
{
    // An empty path or one with a leading "\" names no storage to start from.
    if (APath.isEmpty() || APath.startsWith(PathSeparator))
        return nullptr;
    QStringList components = APath.split(PathSeparator);
    // A drive or volume name ("C:") makes a file-system path, which never names a device object. Names below
    // the storage may hold ":" here.
    if (components.first().contains(u':'))
        return nullptr;
    TPortableDeviceObject* object = nullptr;
    for (int i = 0; TPortableDeviceObject* root = GetRootObject(i); ++i) {
        if (SameText(root->DisplayName(), components.first())) {
            object = root;
            break;
        }
    }
    // A trailing "\" ends the path; it names no further component.
    if (components.size() > 1 && components.last().isEmpty())
        components.removeLast();
    // Stops with null at the first component that is not found. If no storage matched, the loop
    // does not run at all.
    for (qsizetype i = 1; i < components.size() && object != nullptr; ++i)
        object = object->GetChildByName(components[i]);
    return object;
}

int TPortableDeviceContent::GetObjectIndexByPath(const QString& APath) const
{
    const TPortableDeviceObject* object = GetObjectByPath(APath);
    return object != nullptr ? object->Index() : -1;
}

// Devices.

TPortableDevice::TPortableDevice(const TPortableDeviceInfo& AInfo) : FInfo(AInfo)
{
    // A device that cannot be opened throws, so a constructed device has a session that opened
    // successfully.
    if (const int error = PortableDevices::Open(FInfo.Id, FSession); error != WinError::Success)
        throw EOleSysError(QStringLiteral("TPortableDevice.Create:IPortableDevice.Open"), HResult::FromWin32(error));
    FContent = std::make_unique<TPortableDeviceContent>(this);
}

TPortableDevice::~TPortableDevice() = default;

// A value without a name in the table gives an empty text. DeviceTypeAsString follows the same
// rule.
QString TPortableDevice::PowerSourceAsString() const
{
    static const char* const names[] = {"Battery", "External"};
    return PowerSource() < std::size(names) ? QString::fromLatin1(names[PowerSource()]) : QString();
}

QString TPortableDevice::DeviceTypeAsString() const
{
    static const char* const names[] = {
        "Generic", "Camera", "Media Player", "Phone", "Video", "Personal Information Manager", "Audio Recorder"};
    return DeviceType() < std::size(names) ? QString::fromLatin1(names[DeviceType()]) : QString();
}

// The manager.

TPortableDeviceManager::TPortableDeviceManager()
{
    Refresh();
}

// Replaces only the list of devices. A device already open stays open, but indexes taken from the
// old list may now mean another device.
void TPortableDeviceManager::Refresh()
{
    FDeviceList = PortableDevices::Devices();
}

// Opens the device at Index and keeps ownership. Each call ends the device returned before, even
// when the new Index is invalid or opening throws, so callers must not hold on to the earlier
// pointer or its objects.
TPortableDevice* TPortableDeviceManager::GetDevice(int Index)
{
    FCurrentDevice.reset();
    if (Index < 0 || Index >= FDeviceList.size())
        return nullptr;
    FCurrentDevice = std::make_unique<TPortableDevice>(FDeviceList[Index]);
    return FCurrentDevice.get();
}

// Friendly names are compared without regard to case, and the first of several equal names is
// opened. The current device is released even if no name matches.
TPortableDevice* TPortableDeviceManager::GetDeviceByName(const QString& DeviceName)
{
    FCurrentDevice.reset();
    for (int i = 0; i < FDeviceList.size(); ++i) {
        if (SameText(FDeviceList[i].FriendlyName, DeviceName))
            return GetDevice(i);
    }
    return nullptr;
}

// Unlike the friendly name, the ID must match exactly, including case.
TPortableDevice* TPortableDeviceManager::GetDeviceByID(const QString& DeviceID)
{
    FCurrentDevice.reset();
    for (int i = 0; i < FDeviceList.size(); ++i) {
        if (FDeviceList[i].Id == DeviceID)
            return GetDevice(i);
    }
    return nullptr;
}

} // namespace QvPortable
