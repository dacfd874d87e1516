// The program's own file chooser, for saving and for opening: the folder's
// files, and a name field that takes a plain name, a path relative to the
// folder shown, or an absolute path (a folder is opened instead).
#pragma once

#include <optional>
#include <string>

// The absolute path chosen, or nothing when cancelled. Opens in
// app.saveFolder, and sets it to the folder of the path chosen.
std::optional<std::string> chooseSavePath(const char* title, const char* proposedName);
// The absolute path of an existing file to open, or nothing when cancelled.
// Opens in app.openFolder, and sets it to the folder of the file chosen; a
// name that is no regular file is said (nothing there, or a device, a FIFO
// ...), and the chooser stays open.
std::optional<std::string> chooseOpenPath(const char* title);
// What the name field's text names: `typed` itself when absolute ("~" is the
// home folder), otherwise relative to `folder`; "." and ".." are resolved.
std::string resolveTypedPath(const std::string& folder, const std::string& typed);
