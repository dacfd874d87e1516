// The desktop program's main window, menu and inputs, driven in-process
// under Xvfb.
#include "gui_main_support.h"

namespace {

// Each row gives one widget's place, size and label as plain numbers, so moving a widget in the
// layout means changing its row here too. Positions count from the top left of the main window.
TEST_F(GuiTest, WidgetsStandWhereTheLayoutSays)
{
    start();
    struct Case {
        Fl_Widget* widget;
        int x, y, w, h;
        const char* label;
    };
    // A null label means the widget must have none at all, while the empty string on the position
    // view must be a real, empty label. The two are not interchangeable in the checks below.
    const Case cases[] = {
        {app.menuBar, 0, 0, 401, 30, nullptr},
        {app.xInput, 69, 70, 100, 25, "X Pos: "},
        {app.xUnitBox, 169, 70, 40, 25, "mm"},
        {app.yInput, 69, 115, 100, 25, "Y Pos: "},
        {app.yUnitBox, 169, 115, 40, 25, "mm"},
        {app.zInput, 69, 160, 100, 25, "Z Pos: "},
        {app.zUnitBox, 169, 160, 40, 25, "mm"},
        {app.rollsInput, 97, 205, 100, 25, "Num Rolls: "},
        {app.resultsDisplay, 20, 255, 360, 200, "Simulation Results"},
        {app.startButton, 20, 466, 100, 25, "Start Sim"},
        {app.resetButton, 130, 466, 100, 25, "Reset Sim"},
        {app.saveButton, 240, 466, 100, 25, "Save Results"},
        {app.planeToggle, 280, 40, 100, 20, "Y-ACTIVE"},
        {app.positionView, 217, 70, 163, 163, ""},
    };
    for (const Case& c : cases) {
        // An assertion rather than an expectation, because the lines after it dereference the
        // widget; a null one ends the test here instead of crashing it.
        ASSERT_NE(c.widget, nullptr);
        // A null label cannot be turned into a std::string, so the trace uses a placeholder for
        // it.
        const std::string label = c.widget->label() ? c.widget->label() : "(none)";
        SCOPED_TRACE(label);
        EXPECT_EQ(c.widget->x(), c.x);
        EXPECT_EQ(c.widget->y(), c.y);
        EXPECT_EQ(c.widget->w(), c.w);
        EXPECT_EQ(c.widget->h(), c.h);
        if (c.label)
            EXPECT_STREQ(c.widget->label(), c.label);
        else
            EXPECT_EQ(c.widget->label(), nullptr);
        EXPECT_EQ(c.widget->window(), app.mainWindow);
    }
    EXPECT_EQ(app.xUnitBox->box(), FL_FLAT_BOX);
    EXPECT_EQ(app.planeToggle->labelsize(), 12);
    EXPECT_EQ(app.planeToggle->labelfont(), FL_HELVETICA_BOLD);
    EXPECT_EQ(app.resultsDisplay->textcolor(), FL_DARK_GREEN);
    EXPECT_EQ(app.resultsDisplay->textfont(), FL_COURIER);
    EXPECT_EQ(app.resultsDisplay->buffer(), app.resultsBuffer);
}

// The toolkit's queue of awake callbacks, and with it the lock that guards
// it, exist before the workers start, so that no worker's first callback
// races this thread's first look at the queue.
TEST_F(GuiTest, TheAwakeQueueIsMadeBeforeAnyWorker)
{
    // The ring is a static of the toolkit, not of the fixture, so this holds only in a process
    // where nothing has made it yet. If it were already there, the check after start() would prove
    // nothing.
    ASSERT_EQ(Fl::awake_ring_, nullptr);
    start();
    EXPECT_NE(Fl::awake_ring_, nullptr);
}

TEST_F(GuiTest, MainWindowIsFixedSizeWithItsTitle)
{
    start();
    EXPECT_STREQ(app.mainWindow->label(), "Quorvel v" QUORVEL_VERSION);
    EXPECT_EQ(app.mainWindow->w(), 400);
    EXPECT_EQ(app.mainWindow->h(), 500);
    // Without a resizable widget the toolkit gives the window no room to grow or shrink.
    EXPECT_EQ(app.mainWindow->resizable(), nullptr);
    EXPECT_TRUE(app.mainWindow->shown());
    EXPECT_TRUE(app.positionView->shown());
    // The window manager is told that the only size allowed is 400 by 500.
    XSizeHints hints = {};
    long supplied = 0;
    // The call returns zero when the window has no such hints. The flags are checked as well as
    // the sizes, because a size field means something only when its flag is set; equal minimum and
    // maximum leave one size.
    ASSERT_TRUE(XGetWMNormalHints(fl_display, fl_xid(app.mainWindow), &hints, &supplied));
    EXPECT_TRUE(hints.flags & PMinSize);
    EXPECT_TRUE(hints.flags & PMaxSize);
    EXPECT_EQ(hints.min_width, 400);
    EXPECT_EQ(hints.max_width, 400);
    EXPECT_EQ(hints.min_height, 500);
    EXPECT_EQ(hints.max_height, 500);
}

TEST_F(GuiTest, WindowsCarryTheProgramsClassAndADieIcon)
{
    start();
    XClassHint hint = {};
    // Xlib allocates both strings of the hint, and the caller frees each one with XFree.
    ASSERT_TRUE(XGetClassHint(fl_display, fl_xid(app.mainWindow), &hint));
    EXPECT_STREQ(hint.res_class, "Quorvel");
    XFree(hint.res_name);
    XFree(hint.res_class);
    // _NET_WM_ICON: width, height, then ARGB pixels, for each size.
    const Atom iconAtom = XInternAtom(fl_display, "_NET_WM_ICON", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is in 32-bit units, so up to 1048576 values are read in one call. The four icons
    // need 7688: two header words each, plus 256, 1024, 2304 and 4096 pixels. False leaves the
    // property on the window.
    ASSERT_EQ(XGetWindowProperty(fl_display, fl_xid(app.mainWindow), iconAtom, 0, 1 << 20, False,
                                 AnyPropertyType, &type, &format, &count, &after, &data),
              Success);
    ASSERT_NE(data, nullptr);
    // Xlib hands back 32-bit properties as an array of long, even where long has 64 bits, so
    // reading them as 32-bit integers would go wrong there.
    const long* values = reinterpret_cast<const long*>(data);
    std::vector<long> sizes;
    // Steps from header to header: the 16 by 16 icon starts at 0, the 32 by 32 one at 0 + 2 + 256
    // = 258, the next at 258 + 2 + 1024 = 1284. The bound keeps both header words inside the data.
    for (unsigned long i = 0; i + 1 < count; i += 2 + values[i] * values[i + 1]) {
        EXPECT_EQ(values[i], values[i + 1]) << "square";
        sizes.push_back(values[i]);
    }
    XFree(data);
    EXPECT_EQ(sizes, (std::vector<long>{16, 32, 48, 64}));
}

// Before a run there is nothing to save or reset, so those commands are off both as buttons and in
// the menu, and only starting is possible.
TEST_F(GuiTest, RunControlsStartIdle)
{
    start();
    EXPECT_TRUE(app.startButton->active());
    EXPECT_FALSE(app.resetButton->active());
    EXPECT_FALSE(app.saveButton->active());
    EXPECT_FALSE(shownItem(saveResults).active());
    EXPECT_FALSE(shownItem(resetSim).active());
    EXPECT_TRUE(shownItem(startSim).active());
    EXPECT_TRUE(app.positionView->zActive == false);
}

TEST_F(GuiTest, MenuBarShowsTheTableItemByItemWithItsShortcuts)
{
    start();
    struct Case {
        int index;
        const char* text;
        int shortcut;
        int flags;
    };
    // A null text closes the innermost open submenu: row 4 ends File, row 11 Significant Digits,
    // row 16 Simulation and row 20 Graphics. Row 23 ends the whole menu. Help and Statistics stand
    // on the bar themselves, with no submenu.
    const Case cases[] = {
        {0, "File", 0, FL_SUBMENU},
        {1, "&Save Results...", FL_CTRL + 's', FL_MENU_INACTIVE},
        {2, "&Reset Settings...", FL_CTRL + 'r', 0},
        {3, "&Close Program...", FL_CTRL + 'c', 0},
        {4, nullptr, 0, 0},
        {5, "Simulation", 0, FL_SUBMENU},
        {6, "Significant Digits", 0, FL_SUBMENU},
        {7, "1 Digit", 0, FL_MENU_RADIO},
        {8, "2 Digits", 0, FL_MENU_RADIO | FL_MENU_VALUE},
        {9, "3 Digits", 0, FL_MENU_RADIO},
        {10, "4 Digits", 0, FL_MENU_RADIO},
        {11, nullptr, 0, 0},
        {12, "S&tart Sim...", FL_CTRL + 't', 0},
        {13, "R&eset Sim...", FL_CTRL + 'e', FL_MENU_INACTIVE},
        {14, "&Bias Map...", biasMapShortcut, 0},
        {15, "Find the &Weight...", findWeightShortcut, 0},
        {16, nullptr, 0, 0},
        {17, "Graphics", 0, FL_SUBMENU},
        {18, "Reset &View...", FL_CTRL + 'v', 0},
        {19, "&Watch Roll...", watchRollShortcut, 0},
        {20, nullptr, 0, 0},
        {21, "Help", 0, 0},
        {22, "&Statistics...", statisticsShortcut, 0},
        {23, nullptr, 0, 0},
    };
    // Must come before the loop: it shows that the indices fit the table, and it fails when an
    // item is added without a row here.
    ASSERT_EQ(std::size(cases), static_cast<std::size_t>(menuSize));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // The table and the menu the bar holds are both checked, so a flag changed in just one of
        // them is noticed.
        const Fl_Menu_Item* const items[] = {&menuTable[c.index], &app.menuBar->menu()[c.index]};
        for (const Fl_Menu_Item* item : items) {
            if (c.text)
                EXPECT_STREQ(item->text, c.text);
            else
                EXPECT_EQ(item->text, nullptr);
            EXPECT_EQ(item->shortcut_, c.shortcut);
            EXPECT_EQ(item->flags, c.flags);
            EXPECT_EQ(item->user_data_, nullptr);
        }
    }
    // These indices are positions in the table above; an item inserted earlier shifts them.
    EXPECT_EQ(menuTable[22].callback_, showStatistics);
    EXPECT_EQ(menuTable[14].callback_, showBiasMap);
    EXPECT_EQ(menuTable[15].callback_, showFindWeight);
    EXPECT_EQ(menuTable[18].callback_, resetViewCallback);
    EXPECT_EQ(menuTable[19].callback_, showWatchRoll);
    EXPECT_EQ(menuTable[21].callback_, showHelp);
    EXPECT_EQ(menuTable[3].callback_, closeProgram);
}

TEST_F(GuiTest, DigitsCommandsReformatAndMoveTheRadioMark)
{
    start();
    app.xInput->value("2.345");
    app.xInput->do_callback();
    app.yInput->value("-1.5");
    app.yInput->do_callback();
    struct Case {
        int digits;
        const char* x;
        const char* y;
    };
    // The order matters. One digit shows 2.3, and four digits must then bring back 2.3450, which
    // works only if the text is made from the stored number and not from the shorter text. The
    // last row rounds up, since the float nearest 2.345 lies slightly above it.
    const Case cases[] = {{1, "2.3", "-1.5"}, {4, "2.3450", "-1.5000"}, {3, "2.345", "-1.500"},
                          {2, "2.35", "-1.50"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digits);
        app.menuBar->picked(&shownDigitsItem(c.digits));
        EXPECT_EQ(app.sigDigits, c.digits);
        EXPECT_STREQ(app.xInput->value(), c.x);
        EXPECT_STREQ(app.yInput->value(), c.y);
        EXPECT_STREQ(app.zInput->value(), formatPosition(c.digits, 0).c_str());
        for (int n = 1; n <= 4; ++n) {
            const bool marked = n == c.digits;
            EXPECT_EQ((digitsItem(n).flags & FL_MENU_VALUE) != 0, marked);
            EXPECT_EQ(shownDigitsItem(n).value() != 0, marked);
        }
    }
    // Four changes of format have not rounded the stored position.
    EXPECT_FLOAT_EQ(app.xPos, 2.345f);
}

TEST_F(GuiTest, ResetSettingsRestoresDefaultsAndKeepsTheCamera)
{
    start();
    // Everything the reset should restore is first moved off its default, or the checks below
    // would pass without a reset.
    selectDigits(4);
    app.xInput->value("3");
    app.xInput->do_callback();
    app.zInput->value("-7.25");
    app.zInput->do_callback();
    app.rollsInput->value("500");
    app.rollsInput->do_callback();
    app.positionView->zActive = true;
    rotateCamera(app.positionView->camera, app.positionView->camera.up, 0.5f);
    // A copy, taken after the turn, so that the checks compare the camera with its turned state
    // and not with itself.
    const Camera turned = app.positionView->camera;

    app.menuBar->picked(&shownItem(resetSettingsCallback));

    EXPECT_STREQ(app.xInput->value(), "0.00");
    EXPECT_STREQ(app.yInput->value(), "0.00");
    EXPECT_STREQ(app.zInput->value(), "0.00");
    EXPECT_STREQ(app.rollsInput->value(), "10");
    EXPECT_EQ(app.sigDigits, 2);
    EXPECT_EQ(app.numRolls, 10);
    EXPECT_EQ(app.xPos, 0.0f);
    EXPECT_EQ(app.zPos, 0.0f);
    EXPECT_EQ(app.positionView->pointX, 0.0f);
    EXPECT_EQ(app.positionView->pointZ, 0.0f);
    EXPECT_FALSE(app.positionView->zActive);
    EXPECT_TRUE(shownDigitsItem(2).value());
    EXPECT_FALSE(shownDigitsItem(4).value());
    EXPECT_EQ(app.positionView->camera.eye, turned.eye);
    EXPECT_EQ(app.positionView->camera.up, turned.up);
    // The button's text may follow the view's flag a little later, so the event loop runs until it
    // does.
    EXPECT_TRUE(pumpUntil([] { return std::strcmp(app.planeToggle->label(), "Y-ACTIVE") == 0; }));
}

TEST_F(GuiTest, TypedPositionsAreLimitedFormattedAndMoveTheView)
{
    start();
    // The stored values are atomics, which cannot be copied, so the struct refers to them and each
    // check reads the value of that moment.
    struct Field {
        Fl_Input* input;
        std::atomic<float>& stored;
        std::atomic<float>& point;
    };
    const Field fields[] = {{app.xInput, app.xPos, app.positionView->pointX},
                            {app.yInput, app.yPos, app.positionView->pointY},
                            {app.zInput, app.zPos, app.positionView->pointZ}};
    for (const Field& f : fields) {
        // The cases follow one another in the same field without a reset, so each must replace
        // what the last one left. The stored number and the view's point must match exactly, not
        // nearly.
        for (const TypedPositionCase& c : typedPositionCases) {
            SCOPED_TRACE(f.input->label() + std::string(c.typed));
            f.input->value(c.typed);
            f.input->do_callback();
            EXPECT_STREQ(f.input->value(), c.shown);
            EXPECT_EQ(f.stored, c.stored);
            EXPECT_EQ(f.point, c.stored);
            // The sync thread writes the same text again, never another one.
            pump(0.05);
            EXPECT_STREQ(f.input->value(), c.shown);
            EXPECT_EQ(f.stored, c.stored);
        }
    }
}

TEST_F(GuiTest, TenMegabytesOfDigitsAreLimitedLikeAnyNumber)
{
    start();
    // 10485760 nines, a number far beyond the range of a float or an int, so the limits must hold
    // even when the text cannot be converted to its true value.
    const std::string digits(10 * 1024 * 1024, '9');
    app.xInput->value(digits.c_str());
    app.xInput->do_callback();
    EXPECT_STREQ(app.xInput->value(), "9.00");
    app.rollsInput->value(digits.c_str());
    app.rollsInput->do_callback();
    EXPECT_STREQ(app.rollsInput->value(), "1000000000");
}

TEST_F(GuiTest, TypedRollCountsAreLimited)
{
    start();
    struct Case {
        const char* typed;
        const char* shown;
        int rolls;
    };
    // Fractions are cut, not rounded: 2.9 gives 2. Text without a number gives the minimum, 1, as
    // zero and negatives do. 5000000000 does not fit a 32-bit int, so it has to be limited before
    // it is stored as one.
    const Case cases[] = {{"0", "1", 1},     {"-7", "1", 1},   {"2.9", "2", 2},
                          {"007", "7", 7},   {"abc", "1", 1},  {"5000000000", "1000000000", maxRolls},
                          {"250", "250", 250}};
    for (const Case& c : cases) {
        app.rollsInput->value(c.typed);
        app.rollsInput->do_callback();
        EXPECT_STREQ(app.rollsInput->value(), c.shown) << c.typed;
        EXPECT_EQ(app.numRolls, c.rolls) << c.typed;
    }
}


}  // namespace
