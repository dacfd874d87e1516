// Finding the program's files: ./assets/, or the installed data and the
// user's configuration folder.
#include "common/locations.h"

#include "base/assert.h"
#include "common/platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

static bool isAbsolute(const char* path)
{
    return path && path[0] == '/';
}

FileLocations locateFiles(AssetsAt assets, const std::string& executable,
                          const char* configHome, const char* home)
{
    FileLocations files;
    if (assets == AssetsAt::here) {
        files.runSettings = "./assets/settings.txt";
        files.viewSettings = "./assets/gsettings.txt";
        files.help = "./assets/README.txt";
        files.faceImages = "./assets/textures";
        return files;
    }
    // Beside the executable as installed; where it is not known, where the
    // build installs it.
    const fs::path data = executable.empty()
                              ? fs::path(QUORVEL_INSTALLED_DATA)
                              : (fs::path(executable).parent_path() / QUORVEL_DATA_FROM_BIN)
                                    .lexically_normal();
    files.help = (data / "README.txt").string();
    files.faceImages = (data / "textures").string();
    fs::path config;
    if (isAbsolute(configHome))
        config = configHome;
    else if (isAbsolute(home))
        config = fs::path(home) / ".config";
    else
        return files;  // no home at all: the settings are neither read nor kept
    files.settingsFolder = (config / "quorvel").string();
    files.runSettings = (config / "quorvel" / "settings.txt").string();
    files.viewSettings = (config / "quorvel" / "gsettings.txt").string();
    return files;
}

#ifdef _WIN32

// On Windows the program runs from the folder it was unpacked into, whose
// assets\ folder holds the guide, the face images and the settings. Started
// from another working folder that has no assets\, it uses the one beside
// the executable.
FileLocations locateFilesHere()
{
    std::error_code error;
    fs::path assets = "assets";
    if (!fs::is_directory(assets, error)) {
        const std::string self = executablePath();
        if (!self.empty())
            assets = fs::path(self).parent_path() / "assets";
    }
    if (assets.is_relative())
        assets = "." / assets;
    FileLocations files;
    files.runSettings = (assets / "settings.txt").string();
    files.viewSettings = (assets / "gsettings.txt").string();
    files.help = (assets / "README.txt").string();
    files.faceImages = (assets / "textures").string();
    return files;
}

#else

// $HOME, or the home folder of the user's account when it is unset or not
// an absolute path.
static const char* homeFolder()
{
    if (const char* home = std::getenv("HOME"); isAbsolute(home))
        return home;
    const passwd* account = ::getpwuid(::getuid());
    return account ? account->pw_dir : nullptr;
}

FileLocations locateFilesHere()
{
    std::error_code error;
    const AssetsAt assets =
        fs::is_directory("./assets", error) ? AssetsAt::here : AssetsAt::installed;
    return locateFiles(assets, executablePath(), std::getenv("XDG_CONFIG_HOME"), homeFolder());
}

#endif

bool makeSettingsFolder(const std::string& folder, std::string* error)
{
    QUORVEL_ASSERT(!folder.empty(), "a folder to make");
    std::string path;
    for (const fs::path& part : fs::path(folder)) {
        path = (fs::path(path) / part).string();
        if (!makeFolder(path)) {
            if (error)
                *error = std::strerror(errno);
            return false;
        }
    }
    std::error_code ignored;
    if (!fs::is_directory(folder, ignored)) {
        if (error)
            *error = std::strerror(ENOTDIR);
        return false;
    }
    return true;
}
