// Saving a run's faces from the window, driven in-process under Xvfb.
#include "gui_run_support.h"
#include "gui_support.h"
#include "mount_support.h"

#include "app/lifecycle.h"
#include "app/inputs.h"
#include "app/main_window.h"
#include "app/menu.h"
#include "app/results.h"
#include "app/results_pane.h"
#include "app/run_control.h"
#include "app/state.h"
#include "app/stats_window.h"
#include "app/watch_roll.h"
#include "physics/physics.h"
#include "sim/heavy_side.h"
#include "sim/sim.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_File_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Radio_Round_Button.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/fl_draw.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <glm/geometric.hpp>

#include <cmath>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sstream>


namespace {

class SaveTest : public RunTest {
protected:
    void SetUp() override
    {
        RunTest::SetUp();
        start();
        runToEnd(4);
        path = dir + "/quorvel_results.txt";
    }
    std::string expectedFile() const
    {
        std::string s;
        for (char f : faceLog)
            s += std::string(1, f) + "\n";
        return s;
    }
    std::string path;
};

TEST_F(SaveTest, CancelWritesNothing)
{
    dialogs().files = {""};
    app.saveButton->do_callback();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(dialogs().questions.empty());
}

TEST_F(SaveTest, NewFileIsWrittenWithoutAQuestion)
{
    dialogs().files = {path};
    app.menuBar->picked(app.menuBar->find_item(saveResults));
    EXPECT_TRUE(dialogs().questions.empty());
    const std::string written = readFile(path);
    EXPECT_EQ(written, expectedFile());
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 4);
}

TEST_F(SaveTest, ExistingFileAnsweredYesIsReplaced)
{
    std::ofstream(path) << "old\ncontents\nthat are longer than the new ones\n";
    dialogs().files = {path};
    dialogs().answers = {1};
    app.saveButton->do_callback();
    ASSERT_EQ(dialogs().questions.size(), 1u);
    // The question names the file.
    EXPECT_EQ(dialogs().questions[0],
              "This file already exists, do you want to overwrite?\n\n" + path);
    EXPECT_EQ(dialogs().titles, (std::vector<std::string>{"Save Results As", "Replace File?"}));
    EXPECT_EQ(readFile(path), expectedFile());
}

TEST_F(SaveTest, ExistingFileAnsweredNoAsksAgainAndCancelKeepsIt)
{
    std::ofstream(path) << "keep me\n";
    dialogs().files = {path, ""};
    dialogs().answers = {0};
    app.saveButton->do_callback();
    EXPECT_EQ(dialogs().questions.size(), 1u);
    EXPECT_TRUE(dialogs().files.empty()) << "the chooser opened a second time";
    EXPECT_EQ(readFile(path), "keep me\n");
}

TEST_F(SaveTest, UnwritableFolderIsReportedAndNothingIsWritten)
{
    const std::string unwritable = "/proc/quorvel_results.txt";
    dialogs().files = {unwritable};
    app.saveButton->do_callback();
    ASSERT_EQ(dialogs().messages.size(), 1u);
    EXPECT_NE(dialogs().messages[0].find(unwritable), std::string::npos);
    EXPECT_EQ(dialogs().titles.back(), "Save Failed");
    EXPECT_FALSE(fs::exists(unwritable));
    EXPECT_TRUE(app.saveButton->active());
}

TEST_F(SaveTest, AFullDiskIsReportedAndLeavesNoPartialFile)
{
    TmpfsMount disk("64k");
    if (!disk.mounted)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const std::string target = disk.dir + "/quorvel_results.txt";
    std::ofstream(target) << "earlier results\n";
    disk.fill();
    dialogs().files = {target};
    dialogs().answers = {1};
    app.saveButton->do_callback();
    ASSERT_EQ(dialogs().messages.size(), 1u);
    EXPECT_NE(dialogs().messages[0].find(target), std::string::npos);
    EXPECT_NE(dialogs().messages[0].find("No space left on device"), std::string::npos);
    EXPECT_EQ(readFile(target), "earlier results\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(disk.dir), fs::directory_iterator()), 2);
}

// The save dialogue itself, typed into as a person would: what is typed is
// saved exactly there, whether a plain name, a relative or an absolute path.
std::vector<std::string>& typingSteps()
{
    // Each step is typed, then Return; a step ending in "\x1b" ends with Escape.
    static std::vector<std::string> steps;
    return steps;
}

Fl_Window* saveDialog()
{
    for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
        if (w->label() && std::strncmp(w->label(), "Save ", 5) == 0 && w->modal())
            return w;
    }
    return nullptr;
}

void typeIntoSaveDialog(void*)
{
    static int idleTicks = 0;
    Fl_Window* dialog = saveDialog();
    if (!dialog || typingSteps().empty()) {
        // A dialogue left open with nothing more to type is a fault: close it,
        // so that the test fails instead of waiting for ever.
        idleTicks = dialog ? idleTicks + 1 : 0;
        if (dialog && idleTicks > 40)
            pressKey(dialog, FL_Escape, 0);
        if (dialog || !typingSteps().empty())
            Fl::repeat_timeout(0.05, typeIntoSaveDialog);
        return;
    }
    idleTicks = 0;
    // What the toolkit does when the window gets the keyboard back from the
    // X server, which without a window manager follows the pointer.
    if (!dialog->contains(Fl::focus()))
        dialog->take_focus();
    std::string step = typingSteps().front();
    typingSteps().erase(typingSteps().begin());
    const bool escape = !step.empty() && step.back() == '\x1b';
    if (escape)
        step.pop_back();
    for (char c : step)
        pressKey(dialog, static_cast<unsigned char>(c), 0);
    if (escape) {
        pressKey(dialog, FL_Escape, 0);
    } else {
        Fl::e_keysym = FL_Enter;
        Fl::e_state = 0;
        Fl::e_text = const_cast<char*>("\r");
        Fl::e_length = 1;
        Fl::handle(FL_KEYDOWN, dialog);
    }
    Fl::repeat_timeout(0.05, typeIntoSaveDialog);
}

// The next typing step of the current test, and no timer left from an
// earlier one.
void startTypingIntoSaveDialog(std::vector<std::string> steps)
{
    Fl::remove_timeout(typeIntoSaveDialog);
    typingSteps() = std::move(steps);
    Fl::add_timeout(0.05, typeIntoSaveDialog);
}

TEST_F(SaveTest, TypedNamesAndPathsAreSavedExactlyThere)
{
    dialogs().realChooser = true;
    app.saveFolder.clear();
    fs::create_directory(dir + "/sub");
    struct Case {
        std::vector<std::string> typed;
        std::string saved;  // empty: nothing
    };
    const Case cases[] = {
        {{"plain.txt"}, dir + "/plain.txt"},
        {{"sub/relative.txt"}, dir + "/sub/relative.txt"},
        {{"next.txt"}, dir + "/sub/next.txt"},  // opens where the last save went
        {{dir + "/absolute.txt"}, dir + "/absolute.txt"},
        {{"sub", "inside.txt"}, dir + "/sub/inside.txt"},  // a folder is opened
        {{"../up.txt"}, dir + "/up.txt"},
        {{"cancelled.txt\x1b"}, ""},  // Escape, with a name typed
        {{"\x1b"}, ""},
        {{"newfolder/", "\x1b"}, ""},  // a folder that is not there: said, not saved
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.front());
        const auto before = std::distance(fs::recursive_directory_iterator(dir),
                                          fs::recursive_directory_iterator());
        app.positionView->take_focus();
        startTypingIntoSaveDialog(c.typed);
        app.saveButton->do_callback();
        EXPECT_EQ(saveDialog(), nullptr) << "the dialogue is closed";
        EXPECT_EQ(Fl::focus(), app.positionView) << "the keyboard is back in the view";
        if (c.saved.empty()) {
            EXPECT_EQ(std::distance(fs::recursive_directory_iterator(dir),
                                    fs::recursive_directory_iterator()),
                      before);
        } else {
            EXPECT_EQ(readFile(c.saved), expectedFile());
        }
    }
    EXPECT_TRUE(dialogs().questions.empty());
    EXPECT_EQ(dialogs().titles, std::vector<std::string>{"No Such Folder"});
    EXPECT_FALSE(fs::exists(dir + "/newfolder"));
}

struct ListWalk {
    std::vector<std::string> names;  // the name field after each Down
    bool focusStayed = true;
};

ListWalk& listWalk()
{
    static ListWalk walk;
    return walk;
}

// In the folder "sub", after a double-click: Down three times, then Escape.
void walkTheList(void*)
{
    Fl_Window* dialog = saveDialog();
    if (!dialog) {
        Fl::repeat_timeout(0.05, walkTheList);
        return;
    }
    Fl_File_Browser* files = childOf<Fl_File_Browser>(dialog);
    Fl_Input* name = nullptr;
    for (int i = 0; i < dialog->children(); ++i) {
        const char* label = dialog->child(i)->label();
        if (label && std::strcmp(label, "Save File As?") == 0)
            name = dynamic_cast<Fl_Input*>(dialog->child(i));
    }
    name->value("sub");
    Fl::e_keysym = FL_Enter;
    Fl::e_text = const_cast<char*>("\r");
    Fl::e_length = 1;
    Fl::e_state = 0;
    Fl::handle(FL_KEYDOWN, dialog);  // opens the folder
    files->take_focus();
    files->value(0);
    Fl::e_clicks = 1;  // as a double-click leaves it
    for (int i = 0; i < 3; ++i) {
        pressKey(dialog, FL_Down, 0);
        listWalk().names.push_back(name->value());
        listWalk().focusStayed &= Fl::focus() == files;
    }
    Fl::e_clicks = 0;
    pressKey(dialog, FL_Escape, 0);
}

// Closes any save dialogue that opens again, so that a fault ends the test
// instead of leaving it waiting.
void escapeAnySaveDialog(void*)
{
    if (Fl_Window* dialog = saveDialog())
        pressKey(dialog, FL_Escape, 0);
    Fl::repeat_timeout(0.2, escapeAnySaveDialog);
}

// The arrow keys move through the folder's list and show a file's name; they
// never save, even right after a double-click.
TEST_F(SaveTest, ArrowKeysInTheListOnlyChooseAName)
{
    dialogs().realChooser = true;
    app.saveFolder.clear();
    fs::create_directory(dir + "/sub");
    std::ofstream(dir + "/sub/a.txt") << "a\n";
    std::ofstream(dir + "/sub/b.txt") << "b\n";
    listWalk() = ListWalk();
    Fl::add_timeout(0.05, walkTheList);
    Fl::add_timeout(1.0, escapeAnySaveDialog);
    app.saveButton->do_callback();
    Fl::remove_timeout(escapeAnySaveDialog);
    EXPECT_EQ(saveDialog(), nullptr);
    EXPECT_TRUE(listWalk().focusStayed);
    EXPECT_NE(std::find(listWalk().names.begin(), listWalk().names.end(), "a.txt"),
              listWalk().names.end());
    EXPECT_NE(std::find(listWalk().names.begin(), listWalk().names.end(), "b.txt"),
              listWalk().names.end());
    EXPECT_TRUE(dialogs().questions.empty()) << "nothing was saved over a.txt or b.txt";
    EXPECT_EQ(readFile(dir + "/sub/a.txt"), "a\n");
}

// Whatever stands under the chosen name is replaced only after a Yes: a link
// to nothing, too, which cannot be opened for reading.
TEST_F(SaveTest, ALinkToNothingIsNotReplacedWithoutAsking)
{
    fs::create_symlink(dir + "/nowhere", path);
    dialogs().files = {path, ""};
    dialogs().answers = {0};
    app.saveButton->do_callback();
    EXPECT_EQ(dialogs().questions.size(), 1u);
    EXPECT_TRUE(fs::is_symlink(path));
}

// ---------------------------------------------------------------------------
// The view's keys and mouse


}  // namespace
