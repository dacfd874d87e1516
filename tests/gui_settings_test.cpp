// The desktop program's settings files read at start and written at close,
// driven in-process under Xvfb.
#include "gui_main_support.h"

namespace {

TEST_F(GuiTest, StartsFromTheSettingsFile)
{
    writeAsset("settings.txt", "SIGDIGIT : 3\nNUMTIMES : 500\nXPOS : 1.25\nYPOS : -2\n"
                               "ZPOS : 0.5\nZACTIVE : 1");
    start();
    EXPECT_STREQ(app.xInput->value(), "1.250");
    EXPECT_STREQ(app.yInput->value(), "-2.000");
    EXPECT_STREQ(app.zInput->value(), "0.500");
    EXPECT_STREQ(app.rollsInput->value(), "500");
    EXPECT_TRUE(shownDigitsItem(3).value());
    EXPECT_TRUE(app.positionView->zActive);
    EXPECT_EQ(app.positionView->pointX, 1.25f);
    EXPECT_TRUE(pumpUntil([] { return std::strcmp(app.planeToggle->label(), "Z-ACTIVE") == 0; }));
}

// The user may start typing before the sync thread's first pass; that pass
// must not put the start-up text back into the input being edited.
TEST_F(GuiTest, EditingAnInputRightAfterStartUpIsNotOverwritten)
{
    writeAsset("settings.txt", "SIGDIGIT : 3\nNUMTIMES : 500\nXPOS : 1\nYPOS : -2\n"
                               "ZPOS : 0.5\nZACTIVE : 0");
    start(0);
    // The GUI thread holds the toolkit lock here, so any write of the first
    // pass waits for the loop below.
    app.xInput->value("4.");
    app.yInput->value("");
    pump(0.3);
    EXPECT_STREQ(app.xInput->value(), "4.");
    EXPECT_STREQ(app.yInput->value(), "");
    EXPECT_EQ(app.xPos, 1.0f);
    // A change made in the view is still carried into the inputs.
    app.positionView->pointX = 3.0f;
    // The text is set before the value is stored: wait for both.
    EXPECT_TRUE(pumpUntil(
        [] { return std::strcmp(app.xInput->value(), "3.000") == 0 && app.xPos == 3.0f; }));
    // The pass that carried it has certainly run, and left Y alone.
    EXPECT_STREQ(app.yInput->value(), "");
}

TEST_F(GuiTest, GarbageSettingsFileStartsWithValuesInRange)
{
    std::string garbage;
    for (int i = 0; i < 5000; ++i)
        garbage += static_cast<char>((i * 131) % 256);
    writeAsset("settings.txt", garbage + " SIGDIGIT : 0 XPOS : nan");
    writeAsset("gsettings.txt", garbage);
    start();
    EXPECT_GE(app.sigDigits, 1);
    EXPECT_LE(app.sigDigits, 4);
    EXPECT_GE(app.numRolls, 1);
    for (float v : {app.xPos.load(), app.yPos.load(), app.zPos.load()})
        EXPECT_TRUE(std::fabs(v) <= 9.0f);
    pump(0.2);
    EXPECT_TRUE(app.mainWindow->shown());
}

TEST_F(GuiTest, ReadOnlyAssetsKeepTheirFilesAndCloseGoesOn)
{
    TmpfsMount assets("1m");
    if (!assets.mounted)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    fs::copy(dir + "/assets", assets.dir, fs::copy_options::recursive);
    fs::remove_all(dir + "/assets");
    fs::create_directory_symlink(assets.dir, dir + "/assets");
    const std::string saved = "SIGDIGIT : 3\nNUMTIMES : 12\nXPOS : 1.000000\nYPOS : 0.000000\n"
                              "ZPOS : 0.000000\nZACTIVE : 0";
    std::ofstream(assets.dir + "/settings.txt") << saved;
    ASSERT_TRUE(assets.makeReadOnly());
    start();
    EXPECT_EQ(app.numRolls, 12);
    app.rollsInput->value("99");
    app.rollsInput->do_callback();
    shutDownProgram();
    started = false;
    EXPECT_EQ(readFile(assets.dir + "/settings.txt"), saved);
    EXPECT_FALSE(fs::exists(assets.dir + "/gsettings.txt"));
    fs::remove(dir + "/assets");
}

TEST_F(GuiTest, OutOfRangeDigitsNeverReachTheMenu)
{
    writeAsset("settings.txt", "SIGDIGIT : 17");
    start();
    EXPECT_EQ(app.sigDigits, 4);
    int marked = 0;
    for (int n = 0; n < 4; ++n)
        marked += shownDigitsItem(n + 1).value() ? 1 : 0;
    EXPECT_EQ(marked, 1);
    EXPECT_TRUE(shownDigitsItem(4).value());
}

TEST_F(GuiTest, SettingsAreWrittenAtClose)
{
    start();
    selectDigits(3);
    app.xInput->value("1.25");
    app.xInput->do_callback();
    app.yInput->value("-2");
    app.yInput->do_callback();
    app.zInput->value("0.5");
    app.zInput->do_callback();
    app.rollsInput->value("500");
    app.rollsInput->do_callback();
    app.planeToggle->do_callback();
    rotateCamera(app.positionView->camera, app.positionView->camera.up, 0.25f);
    const std::string camera = formatCamera(app.positionView->camera);
    shutDownProgram();
    started = false;
    EXPECT_EQ(readFile("assets/settings.txt"),
              "SIGDIGIT : 3\nNUMTIMES : 500\nXPOS : 1.250000\nYPOS : -2.000000\n"
              "ZPOS : 0.500000\nZACTIVE : 1");
    EXPECT_EQ(readFile("assets/gsettings.txt"), camera);
}

// A settings file that is there but cannot be read (another user's, mode
// 0600) gives the defaults and is said once at start; the close leaves it as
// it is, with the person's settings in it, and writes the other file as
// ever.
class UnreadableSettingsTest : public GuiTest {
protected:
    // Starts with assets/`name` holding `text` but unreadable to the program,
    // changes the settings and the camera, and closes. The program's own
    // lines on stderr; nothing when such a file cannot be made here.
    std::optional<std::string> startChangeAndClose(const std::string& name,
                                                   const std::string& text)
    {
        ::chmod(dir.c_str(), 0711);  // another user may look inside
        writeAsset(name, text);
        testing::internal::CaptureStderr();
        {
            AnotherUsersFile another(dir + "/assets/" + name);
            if (!another.unreadable) {
                testing::internal::GetCapturedStderr();
                return std::nullopt;
            }
            start();
        }
        rollsAtStart = app.numRolls;
        selectDigits(4);
        setRolls(55);
        rotateCamera(app.positionView->camera, app.positionView->camera.up, 0.25f);
        camera = formatCamera(app.positionView->camera);
        shutDownProgram();
        started = false;
        std::istringstream lines(testing::internal::GetCapturedStderr());
        std::string said;  // the program's own lines, not the libraries'
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("quorvel: ", 0) == 0)
                said += line + "\n";
        }
        return said;
    }

    static std::string leftAsItIs(const std::string& name)
    {
        return "quorvel: ./assets/" + name + " cannot be read (Permission denied): the defaults "
               "are used, and the file is left as it is\n";
    }

    int rollsAtStart = 0;
    std::string camera;  // as it was at close
    const std::string written = "SIGDIGIT : 4\nNUMTIMES : 55\nXPOS : 0.000000\nYPOS : 0.000000\n"
                                "ZPOS : 0.000000\nZACTIVE : 0";
};

TEST_F(UnreadableSettingsTest, RunSettingsFileIsLeftAndTheMissingViewFileMade)
{
    const std::string theirs = "SIGDIGIT : 3\nNUMTIMES : 77";
    const std::optional<std::string> said = startChangeAndClose("settings.txt", theirs);
    if (!said)
        GTEST_SKIP() << "no file here can be made unreadable to this process";
    EXPECT_EQ(rollsAtStart, 10) << "the defaults";
    EXPECT_EQ(*said, leftAsItIs("settings.txt"));
    EXPECT_EQ(readFile(dir + "/assets/settings.txt"), theirs);
    EXPECT_EQ(readFile(dir + "/assets/gsettings.txt"), camera);
}

TEST_F(UnreadableSettingsTest, ViewSettingsFileIsLeftAndTheReadRunSettingsWritten)
{
    std::ofstream(dir + "/assets/settings.txt") << "NUMTIMES : 77";
    Camera turned;
    rotateCamera(turned, turned.up, 0.5f);
    const std::string theirs = formatCamera(turned);
    const std::optional<std::string> said = startChangeAndClose("gsettings.txt", theirs);
    if (!said)
        GTEST_SKIP() << "no file here can be made unreadable to this process";
    EXPECT_EQ(rollsAtStart, 77);
    EXPECT_EQ(*said, leftAsItIs("gsettings.txt"));
    EXPECT_EQ(readFile(dir + "/assets/gsettings.txt"), theirs);
    EXPECT_EQ(readFile(dir + "/assets/settings.txt"), written);
}

// Started where there is no ./assets/ (from a desktop menu, say): the
// defaults at first, the installed images and guide beside the executable,
// and the settings in the user's configuration folder, made at the close.
TEST_F(GuiTest, WithoutAnAssetsFolderTheSettingsLiveInTheConfigurationFolder)
{
    fs::remove_all(dir + "/assets");
    start();
    EXPECT_STREQ(app.xInput->value(), "0.00");
    EXPECT_STREQ(app.rollsInput->value(), "10");
    EXPECT_TRUE(shownDigitsItem(2).value());
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    const std::string data = (exe.parent_path().parent_path() / "share" / "quorvel").string();
    EXPECT_EQ(app.positionView->faceImageFolder, data + "/textures");
    EXPECT_EQ(app.files.help, data + "/README.txt");
    app.xInput->value("3.25");
    app.xInput->do_callback();
    shutDownProgram();
    started = false;
    EXPECT_FALSE(fs::exists(dir + "/assets"));
    RunSettings expected;
    expected.xPos = 3.25f;
    EXPECT_EQ(readFile(dir + "/config/quorvel/settings.txt"), formatRunSettings(expected));
    EXPECT_EQ(readFile(dir + "/config/quorvel/gsettings.txt"), formatCamera(Camera()));
}

// A configuration folder that cannot be made (a file stands where it would
// go): the close goes on, and nothing is written anywhere.
TEST_F(GuiTest, WithoutAnAssetsFolderASettingsFolderThatCannotBeMadeIsPassedOver)
{
    fs::remove_all(dir + "/assets");
    std::ofstream(dir + "/config") << "not a folder";
    start();
    shutDownProgram();
    started = false;
    EXPECT_EQ(readFile(dir + "/config"), "not a folder");
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"config"});
}

// The next start reads them back from there.
TEST_F(GuiTest, WithoutAnAssetsFolderTheSettingsAreReadFromTheConfigurationFolder)
{
    fs::remove_all(dir + "/assets");
    fs::create_directories(dir + "/config/quorvel");
    std::ofstream(dir + "/config/quorvel/settings.txt") << "SIGDIGIT : 3\nNUMTIMES : 77\nXPOS : -1.5";
    Camera turned;
    rotateCamera(turned, turned.up, 0.5f);
    std::ofstream(dir + "/config/quorvel/gsettings.txt") << formatCamera(turned);
    start();
    EXPECT_STREQ(app.xInput->value(), "-1.500");
    EXPECT_STREQ(app.rollsInput->value(), "77");
    EXPECT_EQ(formatCamera(app.positionView->camera), formatCamera(turned));
}

TEST_F(GuiTest, ViewCameraIsLoadedAndResetViewRestoresItAndTheYPlane)
{
    writeAsset("gsettings.txt", "CENTER : 1 2 3\nEYE : 0 4 0");
    writeAsset("settings.txt", "ZACTIVE : 1");
    start();
    EXPECT_EQ(app.positionView->camera.center, glm::vec3(1, 2, 3));
    EXPECT_EQ(app.positionView->camera.eye, glm::vec3(0, 4, 0));
    EXPECT_EQ(app.positionView->camera.up, glm::vec3(0, 1, 0));
    app.positionView->pointX = 4.0f;
    app.menuBar->picked(&shownItem(resetViewCallback));
    const Camera defaults;
    EXPECT_EQ(app.positionView->camera.eye, defaults.eye);
    EXPECT_EQ(app.positionView->camera.center, defaults.center);
    EXPECT_FALSE(app.positionView->zActive);
    EXPECT_EQ(app.positionView->pointX, 4.0f);
    EXPECT_TRUE(pumpUntil([] { return std::strcmp(app.planeToggle->label(), "Y-ACTIVE") == 0; }));
}


}  // namespace
