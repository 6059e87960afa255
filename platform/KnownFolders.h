#pragma once

#include <QString>

// The shell's special folders, named by their CSIDL numbers, on a freedesktop system. The user's folders
// follow the XDG base directories ($XDG_CONFIG_HOME, $XDG_DATA_HOME) and the XDG user directories
// (user-dirs.dirs under the configuration folder), so setting those variables moves every folder; the
// program-files folders are the suite's installation prefix. A folder with no counterpart here gives an
// empty text, just as an unknown folder does.
namespace Csidl {
constexpr int Desktop = 0;                // the XDG desktop folder
constexpr int Programs = 2;               // $XDG_DATA_HOME/applications (where menu entries live)
constexpr int Personal = 5;               // the XDG documents folder
constexpr int Favorites = 6;              // no counterpart: empty
constexpr int Startup = 7;                // $XDG_CONFIG_HOME/autostart
constexpr int MyMusic = 13;               // the XDG music folder
constexpr int MyVideo = 14;               // the XDG videos folder
constexpr int DesktopDirectory = 16;      // the XDG desktop folder
constexpr int Templates = 21;             // the XDG templates folder
constexpr int AppData = 26;               // $XDG_CONFIG_HOME, else ~/.config
constexpr int LocalAppData = 28;          // $XDG_DATA_HOME, else ~/.local/share
constexpr int ProgramFiles = 38;          // the installation prefix
constexpr int MyPictures = 39;            // the XDG pictures folder
constexpr int Profile = 40;               // the home folder
constexpr int ProgramFilesX86 = 42;       // the installation prefix
constexpr int ProgramFilesCommon = 43;    // the installation prefix
constexpr int ProgramFilesCommonX86 = 44; // the installation prefix
constexpr int CommonDocuments = 46;       // the XDG public-share folder
} // namespace Csidl

// The path of special folder CsidlValue without a trailing "/", or an empty text when there is none. The
// folder is not created.
QString SpecialFolderPath(int CsidlValue);

// The folder where the desktop mounts network places: "gvfs" in $XDG_RUNTIME_DIR, else in /run/user/<uid>.
// Empty when that folder does not exist.
QString NetworkPlacesFolder();

// The user's private runtime folder: $XDG_RUNTIME_DIR, else /run/user/<uid>, when it is a folder of the user's that
// nobody else may enter. Empty otherwise: what must be the user's alone (a socket that others must not take over)
// is then made nowhere, never in a folder that others share.
QString PrivateRuntimeFolder();
