// The program's file chooser, for saving and for opening. FLTK's own file
// chooser rewrites the name field while a name is typed into it, so a typed
// path comes out garbled; this one leaves the field to the user and only
// reads it on Save or Open.
#include "app/save_dialog.h"

#include "app/dialogs.h"
#include "app/state.h"
#include "app/window_placement.h"
#include "base/assert.h"
#include "common/files.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_File_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Return_Button.H>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;

std::string resolveTypedPath(const std::string& folder, const std::string& typed)
{
    fs::path path;
    if (typed == "~" || typed.rfind("~/", 0) == 0) {
        const char* home = std::getenv("HOME");
        path = fs::path(home && *home ? home : "/") / typed.substr(typed.size() > 1 ? 2 : 1);
    } else if (!typed.empty() && typed[0] == '/') {
        path = typed;
    } else {
        path = fs::path(folder) / typed;
    }
    // "." and ".." are resolved on the disk, through any link, as opening
    // the path would; the file's own name is kept as typed.
    if (!path.has_filename() && path != path.root_path())
        path = path.parent_path();  // "folder/"
    const fs::path name = path.filename();
    const bool folderName = name.empty() || name == "." || name == "..";
    std::error_code error;
    const fs::path real = fs::weakly_canonical(folderName ? path : path.parent_path(), error);
    if (error || real.empty())
        return path.lexically_normal().string();
    return (folderName ? real : real / name).string();
}

namespace {

std::string workingFolder()
{
    std::error_code error;
    const fs::path here = fs::current_path(error);
    return error ? std::string("/") : here.string();
}

bool isFolder(const std::string& path)
{
    std::error_code error;
    return fs::is_directory(path, error);
}

bool isFile(const std::string& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

enum class Purpose { save, open };

// The dialogue's widgets and what it has decided; lives for one question.
struct FileDialog {
    Purpose purpose = Purpose::save;
    std::unique_ptr<Fl_Double_Window> window;
    Fl_Output* folderField = nullptr;
    Fl_File_Browser* files = nullptr;
    Fl_Input* nameField = nullptr;
    std::string folder;
    std::string proposedName;
    std::optional<std::string> chosen;
    bool done = false;

    void open(const std::string& newFolder)
    {
        folder = resolveTypedPath(newFolder, ".");
        folderField->value(folder.c_str());
        files->load(folder.c_str());
        files->topline(1);
    }

    // Puts a name in the field, selected so that typing replaces it; the
    // keyboard goes there too, or stays where it is.
    enum class Keyboard { toName, staysPut };
    void showName(const std::string& name, Keyboard keyboard)
    {
        nameField->value(name.c_str());
        if (keyboard == Keyboard::toName)
            nameField->take_focus();
        nameField->position(nameField->size(), 0);
    }

    // Save or Open: a folder is opened, anything else is the answer (when
    // opening, a file that is there).
    void accept()
    {
        const std::string typed = nameField->value();
        if (typed.empty()) {
            nameField->take_focus();
            return;
        }
        const std::string path = resolveTypedPath(folder, typed);
        if (isFolder(path)) {
            open(path);
            showName(proposedName, Keyboard::toName);
            return;
        }
        if (typed.back() == '/' || typed.back() == fs::path::preferred_separator) {
            // Meant as a folder: never save a file under that name instead.
            app.dialogs->tellUser("No Such Folder", "There is no folder\n" + path);
            nameField->take_focus();
            return;
        }
        if (purpose == Purpose::open && !isFile(path)) {
            const std::string kind = notRegularFileWords(path);
            if (kind.empty())
                app.dialogs->tellUser("No Such File", "There is no file\n" + path);
            else
                app.dialogs->tellUser("Not a Regular File", path + "\nis " + kind);
            showName(typed, Keyboard::toName);  // selected: the next name typed replaces it
            return;
        }
        chosen = path;
        done = true;
    }

    void up() { open(resolveTypedPath(folder, "..")); }

    // A line of the list chosen: by the mouse (a double-click opens a folder
    // or saves to a file) or by the arrow keys, which only move through it.
    void picked()
    {
        const int line = files->value();
        if (line <= 0)
            return;
        QUORVEL_ASSERT(line <= files->size(), "a line of the list");
        const bool mouse = Fl::event() == FL_PUSH || Fl::event() == FL_RELEASE;
        const bool doubleClick = mouse && Fl::event_clicks() > 0;
        const std::string entry = files->text(line);
        if (!entry.empty() && entry.back() == '/') {
            if (doubleClick)
                open(resolveTypedPath(folder, entry));
            return;
        }
        showName(entry, mouse ? Keyboard::toName : Keyboard::staysPut);
        if (doubleClick)
            accept();
    }
};

// Each of the dialogue's callbacks gets the dialogue as its data.
FileDialog& dialogOf(void* data)
{
    QUORVEL_ASSERT(data, "each callback's data is its dialogue");
    return *static_cast<FileDialog*>(data);
}

void acceptCallback(Fl_Widget*, void* data) { dialogOf(data).accept(); }
void upCallback(Fl_Widget*, void* data) { dialogOf(data).up(); }
void pickedCallback(Fl_Widget*, void* data) { dialogOf(data).picked(); }
void cancelCallback(Fl_Widget*, void* data) { dialogOf(data).done = true; }

void build(FileDialog& d, const char* title)
{
    const bool saving = d.purpose == Purpose::save;
    d.window = std::make_unique<Fl_Double_Window>(520, 400, title);
    // The name field comes first: the window hands the keyboard to its first
    // child whenever it gets the focus back (from another window, say).
    d.nameField = new Fl_Input(10, 325, 500, 25, saving ? "Save File As?" : "File to Open:");
    d.nameField->align(FL_ALIGN_TOP_LEFT);
    d.folderField = new Fl_Output(70, 10, 370, 25, "Folder:");
    Fl_Button* up = new Fl_Button(450, 10, 60, 25, "Up");
    up->callback(upCallback, &d);
    d.files = new Fl_File_Browser(10, 45, 500, 250);
    d.files->type(FL_HOLD_BROWSER);
    d.files->filetype(Fl_File_Browser::FILES);
    d.files->callback(pickedCallback, &d);
    Fl_Button* cancel = new Fl_Button(310, 365, 95, 25, "Cancel");
    cancel->callback(cancelCallback, &d);
    Fl_Return_Button* accept = new Fl_Return_Button(415, 365, 95, 25, saving ? "Save" : "Open");
    accept->callback(acceptCallback, &d);
    d.window->end();
    d.window->resizable(d.files);
    d.window->size_range(360, 260);
    d.window->callback(cancelCallback, &d);  // the close box and Escape
    d.window->set_modal();
}

// Asks, starting in `folder` (the working folder at first), and keeps the
// folder of the path chosen there.
std::optional<std::string> choosePath(Purpose purpose, const char* title,
                                      const std::string& proposedName, std::string& folder)
{
    FileDialog dialog;
    dialog.purpose = purpose;
    build(dialog, title);
    dialog.proposedName = proposedName;
    const std::string start = folder.empty() ? workingFolder() : folder;
    dialog.open(isFolder(start) ? start : workingFolder());
    centreOverMainWindow(*dialog.window);
    dialog.window->show();
    dialog.showName(proposedName, FileDialog::Keyboard::toName);
    while (!dialog.done && dialog.window->shown())
        Fl::wait();
    dialog.window->hide();
    if (dialog.chosen)
        folder = fs::path(*dialog.chosen).parent_path().string();
    return dialog.chosen;
}

}  // namespace

std::optional<std::string> chooseSavePath(const char* title, const char* proposedName)
{
    QUORVEL_ASSERT(title && proposedName, "a title and a name to propose");
    return choosePath(Purpose::save, title, proposedName, app.saveFolder);
}

std::optional<std::string> chooseOpenPath(const char* title)
{
    QUORVEL_ASSERT(title, "a title");
    return choosePath(Purpose::open, title, "", app.openFolder);
}
