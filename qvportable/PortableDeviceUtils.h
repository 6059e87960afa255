#pragma once

// QvPortable's object layer over the portable devices (platform/PortableDevices.h): the manager lists the
// attached devices and opens one at a time; the open device reads its whole object tree into a flat list,
// answers each object's names, type, size, times and path, finds objects by path and hands a file's data to
// the copy threads as a stream inside a TFileData (transfer/FileData.h).
//
// Callers: QvPortable's main window lists the devices by the manager's device list (reading names never opens
// a device), opens the chosen one, reads its tree with TPortableDeviceContent::Refresh and shows the objects;
// the device copy run takes the objects' paths, times and GetFileData; loading a task file opens a device by
// its friendly name and finds the stored folders with GetObjectByPath. Everything but reading a handed-out
// stream runs in the main thread.
//
// Paths of objects are the display names from the storage down, joined by "\" as on the original platform, so
// that task files written there still load here. Only the device backend turns them into file-system paths.
// The windows and logs show them joined by "/" (DisplayPath), as every other path of this system.
//
// Ownership: the manager owns its one open device; the device owns its content, and the content every object.
// A TPortableDevice pointer stays valid only until the manager opens another device or is destroyed; object
// pointers only until the content's next Refresh.

#include "foundation/QvError.h"
#include "platform/PortableDevices.h"
#include "transfer/FileData.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace QvPortable {

enum TObjectType { otUnknown, otDevice, otRoot, otFolder, otFile };

enum TContentType {
    ctUnknown,
    ctFunctionalObject,
    ctFolder,
    ctImage,
    ctDocument,
    ctContact,
    ctContactGroup,
    ctAudio,
    ctVideo,
    ctTelevision,
    ctPlayList,
    ctMixedContentAlbum,
    ctAudioAlbum,
    ctImageAlbum,
    ctVideoAlbum,
    ctMemo,
    ctEmail,
    ctAppointment,
    ctTask,
    ctProgram,
    ctGenericFile,
    ctCalendar,
    ctGenericMessage,
    ctNetworkAssociation,
    ctTypeCertificate,
    ctWirelessProfile,
    ctMediaCast,
    ctSection,
    ctUnspecified
};

// Whether objects of content type Type are files (and get copied).
bool IsFileContentType(TContentType Type);

enum TObjectFormat {
    ofUnknown,
    ofScript,
    ofExecutable,
    ofText,
    ofHtml,
    ofDigPrintOrder,
    ofAudioInterchange,
    ofWave,
    ofMp3,
    ofAvi,
    ofMpeg,
    ofAdvStream,
    ofExif,
    ofTiffEp,
    ofFlashPix,
    ofBmp,
    ofCamImg,
    ofGif,
    ofJpgInterchange,
    ofPtCloudData,
    ofPict,
    ofPng,
    ofTiff,
    ofTiffIt,
    ofJp2,
    ofJpX,
    ofWinImg,
    ofWma,
    ofWmv,
    ofWplPlaylist,
    ofM3uPlaylist,
    ofMplPlaylist,
    ofAsxPlaylist,
    ofPlsPlaylist,
    ofAbstractContactGroup,
    ofAbstractMediaCast,
    ofVCalendar,
    ofICalendar,
    ofAbstractContact,
    ofVCard2,
    ofVCard3,
    ofIcon,
    ofXml,
    ofAdvAudioCoding,
    ofAudible,
    ofFlac,
    ofOgg,
    ofMp4,
    ofM4a,
    ofMp2,
    ofMSWord,
    ofCompiledHtml,
    ofMSExel,
    ofMSPowerpoint,
    ofNetworkAssoc,
    ofX509Ceritficate,
    ofMSWfc,
    of3Gp,
    of3Gpa,
    ofPropsOnly
};

// The file extension of Format without the dot; empty for a format without one.
QString ObjectFormatExtension(TObjectFormat Format);
// The format of a file named FileName, by its extension (ignoring case); ofUnknown when none matches.
TObjectFormat ObjectFormatOfName(const QString& FileName);

// A failed device call: the operation's text, " : " and the system's text of Code with its code
// (SystemErrorMsg), or "<Unknown error code>" in its place for a code without text.
class EOleSysError : public EQvError
{
public:
    EOleSysError(const QString& Operation, int32_t Code);
    int32_t ErrorCode() const noexcept { return FErrorCode; }

private:
    int32_t FErrorCode;
};

class TPortableDevice;
class TPortableDeviceContent;

// Called once for each object that Refresh adds to the list, in list order.
using TFindObjects = std::function<void(int Index, const QString& ObjectID)>;

// The objects whose children could not be listed, with the failing result code.
class TErrorList
{
public:
    void AddError(const QString& ObjectId, uint32_t ErrorCode) { FErrors.append({ObjectId, ErrorCode}); }
    int Count() const { return static_cast<int>(FErrors.size()); }
    const QString& ObjectId(int Index) const { return FErrors[Index].first; }
    uint32_t GetErrorCode(int Index) const { return FErrors[Index].second; }
    void Clear() { FErrors.clear(); }

private:
    QList<std::pair<QString, uint32_t>> FErrors;
};

class TPortableDeviceObject
{
public:
    TPortableDeviceObject(TPortableDeviceContent* Content, TDeviceObjectRecord Record, int Index, int ParentIndex,
                          int Level);

    const QString& ObjectID() const { return FRecord.Id; }
    int Index() const { return FIndex; }
    int ParentIndex() const { return FParentIndex; } // -1 for the device object
    int Level() const { return FLevel; }             // 0 for the device object, 1 for storages, ...
    const QString& ParentID() const { return FRecord.ParentId; }
    const QString& ObjectName() const { return FRecord.Name; }
    const QString& OriginalName() const { return FRecord.OriginalName; }
    // The device's name for the object is no text (the names show it as well as they can): it cannot be read,
    // and a folder's children are not listed.
    bool UnreadableName() const { return FRecord.UnreadableName; }

    // Storages and the device object are functional objects, folders folders; a file has the content type of
    // its format, else generic file; anything else (links, special files) is unknown.
    TContentType ContentType() const;
    // Of a file, by its name's extension; ofUnknown for every other object.
    TObjectFormat ObjectFormat() const;
    QString ObjectExtension() const { return ObjectFormatExtension(ObjectFormat()); }
    TObjectType ObjectType() const;

    // A file: its original name, else its name, else its id followed by ".data". Any other object: its name,
    // else its original name, else its id.
    QString DisplayName() const;
    // The display names from the storage down to this object (the device object: its own name).
    QStringList PathNames() const;
    // PathNames joined by "\": the form that task files store and GetObjectByPath finds.
    QString Path() const;
    // PathNames joined by "/": the form shown to the user.
    QString DisplayPath() const;

    // Local date-times; the current time where the device does not tell (such a file looks brand new).
    QDateTime CreationTime() const;
    QDateTime LastWriteTime() const;
    int64_t Size() const { return static_cast<int64_t>(FRecord.Size); }
    // Who may use a folder, where the device tells it.
    const std::optional<TOpenFolder::TAccess>& Access() const { return FRecord.Access; }

    int ChildCount() const { return static_cast<int>(FChildObjects.size()); }
    TPortableDeviceObject* GetChild(int Index) const;
    void AddChild(int AIndex) { FChildObjects.push_back(AIndex); }
    // The first child whose name (respectively original name) equals AName ignoring case; nullptr when none.
    TPortableDeviceObject* GetChildByName(const QString& AName) const;
    TPortableDeviceObject* GetChildByOriginalName(const QString& AName) const;

    // AFilename with "." and the format's extension appended when the format has one and AFilename has none.
    QString AddNameExtension(const QString& AFilename) const;

    // Resets AStreamData and opens the object's data for reading into it: the stream and the transfer size the
    // device prefers (never 0). 0 or a failing result code (a system error code as 0x8007xxxx).
    int32_t GetFileStream(TFileStreamData& AStreamData) const;
    // Resets AFileData and fills it as the source of a copy: FileName the display name, FullPath the path, the
    // size, last-access and last-write time (creation time too, since the device's cannot be set on a copy),
    // attributes "normal" for a file and "directory" for anything else, and with AGetStream the open stream of a
    // file. 0 or the failing result code of GetFileStream.
    int32_t GetFileData(TFileData& AFileData, bool AGetStream) const;

private:
    // The last-write time as a UTC file time; now where the device does not tell.
    TFileTime LastWriteFileTime() const;

    TPortableDeviceContent* FContent;
    TDeviceObjectRecord FRecord;
    std::vector<int> FChildObjects;
    int FIndex;
    int FParentIndex;
    int FLevel;
};

class TPortableDeviceContent
{
public:
    explicit TPortableDeviceContent(TPortableDevice* ADevice);
    TPortableDeviceContent(const TPortableDeviceContent&) = delete;
    TPortableDeviceContent& operator=(const TPortableDeviceContent&) = delete;

    // Discards all objects and errors and reads the tree again, depth first, each parent before its children,
    // starting with the device object. A folder whose children cannot be listed is added to ErrorObjects and
    // keeps no children; the rest is still read. True when every folder was listed.
    bool Refresh(const TFindObjects& ACallBack = TFindObjects());

    int ObjectCount() const { return static_cast<int>(FObjectList.size()); }
    const TErrorList& ErrorObjects() const { return FErrorObjects; }
    // nullptr outside 0..ObjectCount-1.
    TPortableDeviceObject* GetObject(int Index) const;
    // The object with exactly this id; nullptr when none.
    TPortableDeviceObject* GetObjectByID(const QString& AObjectID) const;
    // From AIndex on, the first object of type AObjectType; AIndex is left on it. nullptr (AIndex = ObjectCount)
    // when there is none.
    TPortableDeviceObject* FindNextObject(TObjectType AObjectType, int& AIndex) const;
    TPortableDeviceObject* DeviceObject() const;
    int RootCount() const;
    int FolderCount() const;
    // The storage at 0-based position Index among the storages; nullptr past the last.
    TPortableDeviceObject* GetRootObject(int Index) const;
    // The object at APath: the storage whose display name equals its first component, then below it the child
    // whose name equals the next component, each ignoring case. nullptr when a step finds nothing, and for an
    // empty path, one that begins with "\" or one whose first component holds ":" (a file-system path).
    TPortableDeviceObject* GetObjectByPath(const QString& APath) const;
    int GetObjectIndexByPath(const QString& APath) const;

    TPortableDevice* Device() const { return FDevice; }

private:
    bool AddObjectTree(const TDeviceObjectRecord& Record, TPortableDeviceObject* Parent);

    TPortableDevice* FDevice;
    std::vector<std::unique_ptr<TPortableDeviceObject>> FObjectList;
    QHash<QString, int> FIndexById;
    TFindObjects FFindCallback;
    TErrorList FErrorObjects;
};

class TPortableDevice
{
public:
    // Opens the device; throws EOleSysError when it cannot be opened (it is gone, for one).
    explicit TPortableDevice(const TPortableDeviceInfo& AInfo);
    ~TPortableDevice();
    TPortableDevice(const TPortableDevice&) = delete;
    TPortableDevice& operator=(const TPortableDevice&) = delete;

    TPortableDeviceContent* Content() const { return FContent.get(); }
    const QString& DeviceID() const { return FInfo.Id; }
    const QString& DeviceName() const { return FInfo.FriendlyName; }
    const QString& Manufacturer() const { return FInfo.Manufacturer; }
    const QString& Description() const { return FInfo.Description; }
    const QString& Firmware() const { return FInfo.Firmware; }
    const QString& Model() const { return FInfo.Model; }
    const QString& Protocol() const { return FInfo.Protocol; }
    const QString& SerialNumber() const { return FInfo.SerialNumber; }
    // PowerUnknown where the device does not tell.
    uint32_t PowerSource() const { return FInfo.PowerSource; }
    uint32_t PowerLevel() const { return FInfo.PowerLevel; }
    uint32_t DeviceType() const { return FInfo.DeviceType; }
    // "Battery", "External"; empty for another value.
    QString PowerSourceAsString() const;
    // "Generic", "Camera", "Media Player", "Phone", "Video", "Personal Information Manager", "Audio Recorder";
    // empty for another value.
    QString DeviceTypeAsString() const;

    TDeviceSession* Session() const { return FSession.get(); }

private:
    TPortableDeviceInfo FInfo;
    std::unique_ptr<TDeviceSession> FSession;
    std::unique_ptr<TPortableDeviceContent> FContent;
};

class TPortableDeviceManager
{
public:
    // Reads the device list.
    TPortableDeviceManager();
    TPortableDeviceManager(const TPortableDeviceManager&) = delete;
    TPortableDeviceManager& operator=(const TPortableDeviceManager&) = delete;

    // Reads the list of attached devices again; the open device stays open until the next GetDevice call.
    void Refresh();
    uint32_t DeviceCount() const { return static_cast<uint32_t>(FDeviceList.size()); }
    // The devices of the last Refresh, in the backend's order. Their names are read here without opening any.
    const QList<TPortableDeviceInfo>& DeviceList() const { return FDeviceList; }
    TPortableDevice* SelectedDevice() const { return FCurrentDevice.get(); }

    // Each of these closes the open device first, always, then opens the device asked for and makes it the
    // current one. nullptr (and no current device) for an index outside the list or a name or id not in it;
    // EOleSysError when the device cannot be opened. Names are compared ignoring case, ids exactly.
    TPortableDevice* GetDevice(int Index);
    TPortableDevice* GetDeviceByName(const QString& DeviceName);
    TPortableDevice* GetDeviceByID(const QString& DeviceID);

private:
    QList<TPortableDeviceInfo> FDeviceList;
    std::unique_ptr<TPortableDevice> FCurrentDevice;
};

} // namespace QvPortable
