// The Find the Weight window, driven in-process under Xvfb: opening it, the
// counts refused in words or loaded from a faces file, a small fit rolled
// to its end with the answer rollFit gives for the same seed, its maps as
// drawn, moving the weight there, Stop, and closing during a fit.
#include "gui_support.h"

#include "app/find_weight.h"
#include "app/find_weight_words.h"
#include "app/fit_maps.h"
#include "sim/chart.h"
#include "sim/heavy_side.h"
#include "common/input_text.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Progress.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <cstring>
#include <mutex>
#include <sys/stat.h>

namespace {

class FindWeightTest : public GuiTest {
protected:
    static FindWeightWindow& w() { return findWeightWindow(); }

    static FitProgress progress()
    {
        std::lock_guard<std::mutex> lock(background().fitMutex);
        return background().fit;
    }

    // Opens the window and types the counts and the rolls a position.
    static void ask(const std::array<const char*, 6>& counts, const char* rolls)
    {
        showFindWeight(nullptr, nullptr);
        for (int face = 0; face < 6; ++face)
            w().countInputs[face]->value(counts[static_cast<std::size_t>(face)]);
        w().rollsInput->value(rolls);
    }

    // Over and shown: the thread has ended and been waited for.
    static bool fitOver()
    {
        return !progress().running && !background().fitThreadHandle.joinable() &&
               std::strcmp(w().startButton->label(), "Start") == 0;
    }

    static std::string label(const Fl_Widget* widget)
    {
        return widget->label() ? widget->label() : "";
    }

    // The answer's words, wrapped as the box wraps them (3 pixels in from
    // each side), fit inside it at the window's size and at its smallest.
    static void expectAnswerFits()
    {
        const int defaultW = w().window->w(), defaultH = w().window->h();
        for (const bool smallest : {false, true}) {
            SCOPED_TRACE(smallest ? "smallest" : "default");
            if (smallest)
                w().window->size(findWeightMinWidth, findWeightMinHeight);
            const Fl_Box* box = w().answer;
            fl_font(box->labelfont(), box->labelsize());
            const int room = box->w() - 6;
            int width = room, height = 0;
            fl_measure(box->label(), width, height, 0);
            EXPECT_LE(width, room) << box->label();
            EXPECT_LE(height, box->h()) << box->label();
            // Above the window's bottom edge, below the maps.
            EXPECT_LE(box->y() + box->h(), w().window->h());
            EXPECT_GE(box->y(), w().maps->y() + w().maps->h());
        }
        w().window->size(defaultW, defaultH);
    }
    static std::string counts()
    {
        std::string text;
        for (int face = 0; face < 6; ++face)
            text += std::string(face > 0 ? "," : "") + w().countInputs[face]->value();
        return text;
    }
};

TEST_F(FindWeightTest, OpensFromTheMenuAndItsShortcut)
{
    start();
    const Fl_Menu_Item* item = app.menuBar->find_item("Simulation/Find the &Weight...");
    ASSERT_NE(item, nullptr);
    app.menuBar->picked(item);
    pump(0.2);
    ASSERT_NE(w().window, nullptr);
    EXPECT_TRUE(w().window->shown());
    EXPECT_STREQ(w().window->label(), "Find the Weight");
    EXPECT_STREQ(w().rollsInput->value(), std::to_string(defaultFitRolls).c_str());
    EXPECT_FALSE(w().moveButton->active());
    // What it moves is the cube, to the answer's offset, in the answer's words.
    const std::string moves = w().moveButton->tooltip();
    EXPECT_NE(moves.find("the most likely cube's offset"), std::string::npos) << moves;
    EXPECT_EQ(moves.find("position"), std::string::npos) << moves;
    w().window->hide();
    pump(0.1);

    // From a field of the main window, which keeps its text.
    app.xInput->value("1.5");
    app.xInput->take_focus();
    EXPECT_NE(pressKey(app.mainWindow, 'f', FL_CTRL), 0);
    pump(0.2);
    EXPECT_TRUE(w().window->shown());
    EXPECT_STREQ(app.xInput->value(), "1.5");
}

// Counts and rolls that are not whole numbers of rolls start nothing: the
// window's line says what is wrong, and the keyboard goes to the field.
TEST_F(FindWeightTest, BadCountsAreRefusedInWords)
{
    start();
    struct Case {
        std::array<const char*, 6> counts;
        const char* rolls;
        const char* said;
        int field;  // 0-5 a face, 6 the rolls
    };
    const char* const rollsRefused = "Rolls a position: type a whole number from 1 to 1000000.";
    const Case cases[] = {
        {{"10", "", "3", "4", "5", "6"}, "4",
         "Face 2 is empty: type how often it came up, 0 for never.", 1},
        {{"10", "2", "3x", "4", "5", "6"}, "4", "Face 3: \"3x\" is not a whole number of rolls.", 2},
        {{"10", "2", "3", "-4", "5", "6"}, "4", "Face 4: \"-4\" is not a whole number of rolls.", 3},
        {{"10", "2", "3", "4", "2.5", "6"}, "4", "Face 5: \"2.5\" is not a whole number of rolls.", 4},
        {{"1", "2", "3", "4", "5", "99999999999999999999"}, "4",
         "Face 6: a fit takes at most 1000000000 rolls of a face.", 5},
        {{"0", "0", "0", "0", "0", " 0 "}, "4",
         "The counts add up to no rolls: at least one face needs a count above 0.", 0},
        {{"1", "2", "3", "4", "5", "6"}, "0", rollsRefused, 6},
        {{"1", "2", "3", "4", "5", "6"}, "1000001", rollsRefused, 6},
        {{"1", "2", "3", "4", "5", "6"}, "many", rollsRefused, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        ask(c.counts, c.rolls);
        w().startButton->do_callback();
        EXPECT_FALSE(progress().search);
        EXPECT_FALSE(background().fitThreadHandle.joinable());
        EXPECT_EQ(label(w().message), c.said);
        EXPECT_EQ(Fl::focus(), c.field < 6 ? w().countInputs[c.field] : w().rollsInput);
        EXPECT_STREQ(w().startButton->label(), "Start");
    }
    EXPECT_TRUE(dialogs().messages.empty()) << "said in the window, not in a box";
}

// A faces file is counted into the six fields; one with a line that is no
// face, or that cannot be read, is refused naming the file and the line,
// and the fields keep what they held.
TEST_F(FindWeightTest, AFacesFileLoadsIntoTheFieldsAndABadOneIsRefused)
{
    start();
    ask({"", "", "", "", "", ""}, "4");
    std::ofstream(dir + "/faces.txt") << "4\r\n1\r\n4\r\n6\r\n4\r\n2\r\n";
    std::ofstream(dir + "/bad.txt") << "1\n2\n7\n3\n";
    std::ofstream(dir + "/empty.txt") << "";
    std::ofstream(dir + "/painted.txt") << "2\n\x1b[1m\r\n";
    std::ofstream(dir + "/notepad.txt") << "\xEF\xBB\xBF" "6\r\n1\r\n6\r\n";
    struct Case {
        std::string file;  // empty: cancelled
        std::string counts;
        std::string said;
    };
    const Case cases[] = {
        {dir + "/faces.txt", "1,1,0,3,0,1", "Loaded 6 faces from faces.txt."},
        {dir + "/bad.txt", "1,1,0,3,0,1",
         "bad.txt was not loaded: line 3 is not a face 1 to 6: '7'."},
        {dir + "/painted.txt", "1,1,0,3,0,1",
         "painted.txt was not loaded: line 2 is not a face 1 to 6: '\\x1b[1m'."},
        {dir + "/empty.txt", "1,1,0,3,0,1", "empty.txt was not loaded: it holds no faces."},
        {dir + "/gone.txt", "1,1,0,3,0,1", "Could not open gone.txt: No such file or directory."},
        {"", "1,1,0,3,0,1", "Could not open gone.txt: No such file or directory."},
        {dir + "/notepad.txt", "1,0,0,0,0,2", "Loaded 3 faces from notepad.txt."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        dialogs().files = {c.file};
        w().loadButton->do_callback();
        EXPECT_EQ(dialogs().titles.back(), "Load Faces File");
        EXPECT_EQ(counts(), c.counts);
        EXPECT_EQ(label(w().message), c.said);
    }
}

// What is no faces file is refused at once, the fields kept: by its kind a
// FIFO, which would hold the window up, and a device such as /dev/zero,
// which would fill the memory; by its size a file beyond what the window
// reads, naming the runner that counts it.
TEST_F(FindWeightTest, WhatIsNoFacesFileIsRefusedAtOnce)
{
    start();
    ask({"1", "2", "3", "4", "5", "6"}, "4");
    ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
    fs::create_directory(dir + "/sub");
    std::ofstream(dir + "/big.txt").close();
    fs::resize_file(dir + "/big.txt", 64000001);  // a hole: nothing written to the disk
    struct Case {
        std::string file;
        std::string said;
    };
    const Case cases[] = {
        {"/dev/zero", "zero was not loaded: it is a device, not a regular file."},
        {dir + "/fifo", "fifo was not loaded: it is a FIFO, not a regular file."},
        {dir + "/sub", "sub was not loaded: it is a folder, not a regular file."},
        {dir + "/big.txt", "big.txt was not loaded: it is larger than 64 MB; quorvel-batch "
                           "--fit-faces counts larger files."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        dialogs().files = {c.file};
        w().loadButton->do_callback();
        EXPECT_EQ(label(w().message), c.said);
        EXPECT_EQ(counts(), "1,2,3,4,5,6");
    }
}

// The program's own chooser, typed into: a name that is no file, or names
// what is not a regular file, is said as it is and asked again; a file's
// name loads it.
std::vector<std::string>& typedNames()
{
    static std::vector<std::string> names;
    return names;
}

void typeIntoOpenDialog(void*)
{
    Fl_Window* dialog = nullptr;
    for (Fl_Window* window = Fl::first_window(); window; window = Fl::next_window(window)) {
        if (window->label() && std::strcmp(window->label(), "Load Faces File") == 0 &&
            window->modal())
            dialog = window;
    }
    if (!dialog || typedNames().empty()) {
        // Left open with nothing more to type: a fault, which Escape ends
        // instead of leaving the test waiting.
        if (dialog)
            pressKey(dialog, FL_Escape, 0);
        else if (!typedNames().empty())
            Fl::repeat_timeout(0.05, typeIntoOpenDialog);
        return;
    }
    if (!dialog->contains(Fl::focus()))
        dialog->take_focus();
    for (char c : typedNames().front())
        pressKey(dialog, static_cast<unsigned char>(c), 0);
    typedNames().erase(typedNames().begin());
    Fl::e_keysym = FL_Enter;
    Fl::e_state = 0;
    Fl::e_text = const_cast<char*>("\r");
    Fl::e_length = 1;
    Fl::handle(FL_KEYDOWN, dialog);
    Fl::repeat_timeout(0.05, typeIntoOpenDialog);
}

TEST_F(FindWeightTest, TheChooserOpensATypedFileAndSaysWhenThereIsNone)
{
    dialogs().realChooser = true;
    start();
    ask({"", "", "", "", "", ""}, "4");
    fs::create_directory(dir + "/sub");
    std::ofstream(dir + "/sub/faces.txt") << "6\n6\n5\n";
    ASSERT_EQ(::mkfifo((dir + "/sub/fifo").c_str(), 0600), 0);
    typedNames() = {"sub/nofile.txt", "/dev/zero", "sub/fifo", "sub/faces.txt"};
    Fl::add_timeout(0.05, typeIntoOpenDialog);
    w().loadButton->do_callback();
    EXPECT_TRUE(typedNames().empty());
    EXPECT_EQ(dialogs().titles, (std::vector<std::string>{"No Such File", "Not a Regular File",
                                                          "Not a Regular File"}));
    const std::string sub = fs::canonical(dir).string() + "/sub";
    EXPECT_EQ(dialogs().messages,
              (std::vector<std::string>{"There is no file\n" + sub + "/nofile.txt",
                                        "/dev/zero\nis a device, not a regular file",
                                        sub + "/fifo\nis a FIFO, not a regular file"}));
    EXPECT_EQ(counts(), "0,0,0,0,1,2");
    EXPECT_EQ(app.openFolder, fs::canonical(dir).string() + "/sub");
}

// A small fit runs to its end on its own thread: the progress is full, the
// answer is the one rollFit gives for the same counts, rolls and seed, the
// maps show it, and Move the Cube There sets X, Y and Z to it.
TEST_F(FindWeightTest, AFitRunsToTheAnswerOfItsSeedAndMovesTheCubeThere)
{
    app.rollThreads = 2;
    start();
    selectDigits(3);
    ask({"120", "95", "88", "180", "101", " 76"}, "4");
    w().startButton->do_callback();
    EXPECT_STREQ(w().startButton->label(), "Stop");
    ASSERT_TRUE(pumpUntil(fitOver, 120));
    pump(2 * findWeightInterval);

    const FitProgress p = progress();
    ASSERT_TRUE(p.search);
    EXPECT_TRUE(p.search->finished());
    EXPECT_EQ(counts(), "120,95,88,180,101,76");  // as the fit took them
    EXPECT_FLOAT_EQ(w().progress->value(), 1.0f);
    EXPECT_EQ(label(w().progress).rfind("Done: 3 stages, ", 0), 0u) << label(w().progress);

    FitSearch expected({120, 95, 88, 180, 101, 76}, 4);
    std::mutex guard;
    rollFit(expected, guard, p.seed, 2, 4, [] { return true; }, nullptr);
    ASSERT_EQ(p.search->points().size(), expected.points().size());
    for (std::size_t i = 0; i < expected.points().size(); ++i)
        EXPECT_TRUE(p.search->points()[i].sums == expected.points()[i].sums) << "point " << i;
    const FitResult answer = fitResult(expected);
    ASSERT_TRUE(answer.any);
    const std::string words = label(w().answer);
    // The verdict first, in the batch runner's words; then the heavy side
    // of the most likely offset, which is only ever the cube's.
    EXPECT_EQ(words.rfind(fitVerdictText(answer) + "\n", 0), 0u) << words;
    EXPECT_NE(words.find("(chi-square "), std::string::npos) << words;
    const std::string best = formatPosition(3, answer.bestPosition.x) + ", " +
                             formatPosition(3, answer.bestPosition.y) + ", " +
                             formatPosition(3, answer.bestPosition.z) + " mm";
    EXPECT_NE(words.find(heavySideSentence(answer.bestPosition) + " (cube's offset " + best + ").",
                         words.find('\n')),
              std::string::npos)
        << words;
    EXPECT_EQ(words.find("likely position"), std::string::npos) << words;
    EXPECT_EQ(words.find("provisional"), std::string::npos) << words;
    EXPECT_EQ(w().maps->data().provisional, "");
    EXPECT_NE(words.find("95 % region: "), std::string::npos) << words;
    expectAnswerFits();
    const std::string seed = std::to_string(p.seed);
    EXPECT_NE(words.find("\nRepeat with: quorvel-batch --fit 120,95,88,180,101,76 --rolls 4 "
                         "--seed " + seed),
              std::string::npos)
        << words;

    // The maps are the planes through the best position, drawn square by
    // square in the scale's colours.
    const FitMapsData& maps = w().maps->data();
    ASSERT_TRUE(maps.any);
    EXPECT_EQ(maps.best.x, answer.bestPosition.x);
    Fl::flush();
    XSync(fl_display, False);
    Fl_Window* window = w().window;
    XImage* image = XGetImage(fl_display, fl_xid(window), 0, 0, window->w(), window->h(),
                              AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    for (int plane = 0; plane < 3; ++plane) {
        const std::vector<PlaneCell>& cells = maps.planes[static_cast<std::size_t>(plane)];
        ASSERT_EQ(cells.size(), static_cast<std::size_t>(fitMapCells * fitMapCells));
        int bx = 0, by = 0;
        const float across[] = {maps.best.x, maps.best.x, maps.best.y};
        const float up[] = {maps.best.y, maps.best.z, maps.best.z};
        w().maps->pointOn(plane, across[plane], up[plane], bx, by);
        int checked = 0, inRegion = 0;
        double highest = -1e300;
        for (int row = 1; row + 1 < fitMapCells; row += 3) {
            for (int column = 1; column + 1 < fitMapCells; column += 3) {
                const PlaneCell& cell = cells[static_cast<std::size_t>(row * fitMapCells + column)];
                ASSERT_TRUE(cell.known);
                highest = std::max(highest, cell.logLikelihood);
                inRegion += cell.consistent ? 1 : 0;
                // Clear of the region's outline and of the ring.
                bool alike = true;
                for (int dr = -1; dr <= 1; ++dr)
                    for (int dc = -1; dc <= 1; ++dc)
                        alike &= cells[static_cast<std::size_t>((row + dr) * fitMapCells +
                                                                column + dc)]
                                     .consistent == cell.consistent;
                int px = 0, py = 0;
                ASSERT_TRUE(w().maps->cellCentre(plane, column, row, px, py));
                if (!alike || (std::abs(px - bx) < 12 && std::abs(py - by) < 12))
                    continue;
                const Rgb colour = likelihoodColour(cell.logLikelihood);
                const unsigned long pixel = XGetPixel(image, px, py) & 0xFFFFFF;
                EXPECT_EQ(pixel, (static_cast<unsigned long>(colour.red) << 16) |
                                     (static_cast<unsigned long>(colour.green) << 8) | colour.blue)
                    << "plane " << plane << ", square " << column << ", " << row << std::hex
                    << ": " << pixel;
                ++checked;
            }
        }
        EXPECT_GT(checked, 200) << "plane " << plane;
        EXPECT_LE(highest, 0.0);
        EXPECT_GT(inRegion, 0) << "plane " << plane;
        // The ring round the best position, black with a white core.
        int black = 0, white = 0;
        for (int y = std::max(0, by - 9); y <= std::min(window->h() - 1, by + 9); ++y) {
            for (int x = std::max(0, bx - 9); x <= std::min(window->w() - 1, bx + 9); ++x) {
                const unsigned long pixel = XGetPixel(image, x, y) & 0xFFFFFF;
                black += pixel == 0 ? 1 : 0;
                white += pixel == 0xFFFFFF ? 1 : 0;
            }
        }
        EXPECT_GT(black, 10) << "plane " << plane;
        EXPECT_GT(white, 5) << "plane " << plane;
    }
    XDestroyImage(image);

    ASSERT_TRUE(w().moveButton->active());
    w().moveButton->do_callback();
    EXPECT_STREQ(app.xInput->value(), formatPosition(3, answer.bestPosition.x).c_str());
    EXPECT_STREQ(app.yInput->value(), formatPosition(3, answer.bestPosition.y).c_str());
    EXPECT_STREQ(app.zInput->value(), formatPosition(3, answer.bestPosition.z).c_str());
    EXPECT_EQ(app.xPos.load(), answer.bestPosition.x);
    EXPECT_EQ(app.zPos.load(), answer.bestPosition.z);
    EXPECT_EQ(app.positionView->pointY.load(), answer.bestPosition.y);
}

// The longest answer there can be fits the window at its size and at its
// smallest: stopped mid-fit, the centre unsure and out of reach of the most
// rolls a position, a heavy side leaning to three faces, the region's box
// in four decimals and the largest counts and seed in the Repeat line.
TEST_F(FindWeightTest, TheLongestAnswerFitsAtEverySize)
{
    start();
    showFindWeight(nullptr, nullptr);
    pump(0.2);
    ASSERT_EQ(w().window->w(), findWeightWidth);
    ASSERT_EQ(w().window->h(), findWeightHeight);
    struct Case {
        FaceCounts counts;
        long long rollsAPoint;
        bool centreInRegion;
        long long regionPoints;
    };
    const Case cases[] = {
        // Biased by the largest counts, yet the centre is in the region, and
        // not even the most rolls a position would settle it.
        {{1000000000, 999890000, 1000000000, 1000000000, 1000000000, 999930000}, maxFitRolls,
         true, 1234},
        // Fair by the counts, yet the centre is out: of a region, and of none.
        {{400, 354, 400, 400, 400, 446}, 800, false, 1234},
        {{400, 354, 400, 400, 400, 446}, 800, false, 0},
    };
    for (const Case& c : cases) {
        FitSearch search(c.counts, c.rollsAPoint);
        RollSums sums;
        sums.rolls = c.rollsAPoint;
        sums.counts = {static_cast<std::uint64_t>(c.rollsAPoint), 0, 0, 0, 0, 0};
        search.take(std::vector<RollSums>(search.points().size(), sums));
        ASSERT_TRUE(search.nextStage());
        FitProgress p;
        p.search = search;
        p.seed = 4294967295u;
        FitResult r;
        r.observed = c.counts;
        r.fair = chiSquareFair(c.counts);
        r.rollsAPoint = c.rollsAPoint;
        r.any = true;
        r.bestPosition = {9.0f, -8.1f, 7.2f};
        r.region.points = c.regionPoints;
        r.region.centre = c.centreInRegion;
        r.region.low = {-9.0f, -8.7654f, -9.0f};
        r.region.high = {3.4567f, 8.8765f, 2.3456f};
        r.centreRolled = true;
        r.centreScore.pValue = c.centreInRegion ? 0.0612 : 0.0388;
        r.centreScore.consistent = c.centreInRegion;
        // The case meant: the counts' test and the centre's at odds, the
        // centre near the line, the heavy side on three faces.
        ASSERT_EQ(r.fair.pValue < 0.05, c.centreInRegion) << r.fair.pValue;
        ASSERT_TRUE(centreUnsure(r));
        ASSERT_EQ(rollsToSettleCentre(c.counts, c.rollsAPoint).reachable, !c.centreInRegion);
        ASSERT_NE(heavySide(r.bestPosition).faces[2], 0);
        ASSERT_NE(provisionalText(p), "");
        const std::string answer = fitAnswerText(p, r, 4);
        ASSERT_EQ(answer.rfind(provisionalText(p) + "\n", 0), 0u) << answer;
        EXPECT_NE(answer.find(" --seed 4294967295"), std::string::npos) << answer;
        w().answer->copy_label(answer.c_str());
        expectAnswerFits();
    }
}

// Stop ends the fit within the rolls in flight, and says where it stopped.
TEST_F(FindWeightTest, StopStopsTheFit)
{
    // The rolls in flight at Stop grow with the threads: two, whatever the
    // machine.
    app.rollThreads = 2;
    start();
    ask({"10", "20", "30", "40", "50", "60"}, "100000");
    w().startButton->do_callback();
    ASSERT_TRUE(pumpUntil([] {
        return progress().search && progress().search->points()[0].sums.rolls >= 5;
    }));
    pump(2 * findWeightInterval);
    EXPECT_STREQ(w().startButton->label(), "Stop");
    EXPECT_EQ(label(w().progress).rfind("Stage 1 of 3: ", 0), 0u) << label(w().progress);
    EXPECT_NE(label(w().progress).find(" left"), std::string::npos) << label(w().progress);
    // Everything shown while the fit goes on is what it is so far: the
    // answer opens with it, its verdict next, and the maps' caption says so.
    const std::string soFar = "So far, during stage 1 of 3 (provisional):";
    EXPECT_EQ(label(w().answer).rfind(soFar + "\nVerdict: ", 0), 0u) << label(w().answer);
    EXPECT_EQ(w().maps->data().provisional, soFar);
    w().startButton->do_callback();
    const auto rolledSoFar = [] {
        const FitProgress p = progress();
        long long rolls = 0;
        for (const FitPoint& point : p.search->points())
            rolls += point.sums.rolls;
        return rolls;
    };
    const long long beforeStop = rolledSoFar();
    ASSERT_TRUE(pumpUntil(fitOver, 60));
    pump(2 * findWeightInterval);
    const long long rolled = rolledSoFar();
    EXPECT_LT(rolled - beforeStop, 100);  // the rolls in flight
    EXPECT_EQ(label(w().progress), "Stopped in stage 1 of 3 after " + std::to_string(rolled) +
                                       " / 12500000 rolls");
    EXPECT_FALSE(progress().search->finished());
    const std::string stopped = "From a fit that was stopped in stage 1 of 3 (provisional):";
    EXPECT_EQ(label(w().answer).rfind(stopped + "\nVerdict: ", 0), 0u) << label(w().answer);
    EXPECT_EQ(w().maps->data().provisional, stopped);
    expectAnswerFits();
}

// Closing the window during a fit stops it and waits for its thread; so
// does closing the program, which leaves no window and no timer behind.
TEST_F(FindWeightTest, ClosingTheWindowOrTheProgramStopsTheFit)
{
    start();
    ask({"1", "2", "3", "4", "5", "6"}, "100000");
    w().startButton->do_callback();
    ASSERT_TRUE(pumpUntil([] { return progress().search->points()[0].sums.rolls > 0; }));
    w().window->do_callback();  // the close box
    EXPECT_FALSE(w().window->shown());
    EXPECT_FALSE(background().fitThreadHandle.joinable());
    EXPECT_FALSE(progress().running);
    pump(2 * findWeightInterval);
    EXPECT_FALSE(Fl::has_timeout(findWeightTick));

    showFindWeight(nullptr, nullptr);
    w().startButton->do_callback();
    ASSERT_TRUE(pumpUntil([] { return progress().search->points()[0].sums.rolls > 0; }));
    const auto before = std::chrono::steady_clock::now();
    shutDownProgram();
    started = false;
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
    EXPECT_EQ(w().window, nullptr);
    EXPECT_FALSE(background().fitThreadHandle.joinable());
    EXPECT_FALSE(Fl::has_timeout(findWeightTick));
}

}  // namespace
