// Where the program's files are. Started in a folder that has ./assets/ (the
// repository), everything is there; otherwise the face images and the guide
// are the installed ones beside the executable (../share/quorvel) and the
// settings files are in the user's configuration folder.
#pragma once

#include <string>

struct FileLocations {
    std::string runSettings;   // settings.txt
    std::string viewSettings;  // gsettings.txt
    std::string help;          // README.txt, the user's guide
    std::string faceImages;    // the folder of one_side.jpg .. six_side.jpg
    // The folder the settings files go into, made at close when it is
    // missing; empty when it is ./assets, which is never made. Without a
    // home folder, this and the settings files' paths are empty.
    std::string settingsFolder;
};

// Where the face images and the guide are: in ./assets/ of the working
// folder, which then holds the settings files too, or installed.
enum class AssetsAt { here, installed };

// `assets`: here when the working folder has ./assets/. `executable`: the
// program's own path, empty when unknown (then the data folder is the one
// the build installs to). `configHome` and `home`: $XDG_CONFIG_HOME and
// $HOME, null when unset; a relative or empty one is not used.
FileLocations locateFiles(AssetsAt assets, const std::string& executable,
                          const char* configHome, const char* home);
// The same for this process. On Windows everything, the settings too, is
// in .\assets\, or else in the assets\ folder beside the executable.
FileLocations locateFilesHere();

// Makes `folder` and any missing folders above it, each readable by its
// owner only, as configuration folders are; true when it exists at the
// end. On failure *error says why.
bool makeSettingsFolder(const std::string& folder, std::string* error);
