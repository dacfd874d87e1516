// What the position view shows, read back from the X server, and the
// position sync thread, driven in-process under Xvfb.
#include "gui_main_support.h"

namespace {

// ---------------------------------------------------------------------------
// What the view shows, read back from the X server.

struct Pixel {
    int r, g, b;
};

class ViewPicture {
public:
    ViewPicture()
    {
        app.positionView->redraw();
        GuiTest::pumpUntil([] { return !app.positionView->damage(); });
        GuiTest::pump(0.1);
        Fl::flush();
        XSync(fl_display, False);
        image = XGetImage(fl_display, fl_xid(app.positionView), 0, 0, 163, 163, AllPlanes,
                          ZPixmap);
    }
    ~ViewPicture()
    {
        if (image)
            XDestroyImage(image);
    }
    Pixel at(int x, int y) const
    {
        const unsigned long p = XGetPixel(image, x, y);
        return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                static_cast<int>(p & 0xFF)};
    }
    XImage* image = nullptr;
};

// Pixels of the default camera's picture: the five face towards the viewer.
constexpr int pipX = 61, pipY = 61;        // a pip of the five face
constexpr int plainX = 72, plainY = 50;    // the five face between pips
constexpr int outsideX = 3, outsideY = 3;  // background

// Pixels within 7 pixels of (cx, cy) that pass `test`, leaving out the axis
// lines that cross there (the Y line is cyan too).
int pixelsAround(const ViewPicture& picture, int cx, int cy,
                 const std::function<bool(const Pixel&)>& test)
{
    int count = 0;
    for (int y = cy - 7; y <= cy + 7; ++y) {
        for (int x = cx - 7; x <= cx + 7; ++x) {
            if (std::abs(x - cx) <= 1 || std::abs(y - cy) <= 1)
                continue;
            count += test(picture.at(x, y)) ? 1 : 0;
        }
    }
    return count;
}

int cyanPixelsAround(const ViewPicture& picture, int cx, int cy)
{
    return pixelsAround(picture, cx, cy,
                        [](const Pixel& p) { return p.g > p.r + 30 && p.b > p.r + 30; });
}

// The sphere as drawn over everything else: bright, not darkened by a face.
int brightCyanAround(const ViewPicture& picture, int cx, int cy)
{
    return pixelsAround(picture, cx, cy,
                        [](const Pixel& p) { return p.g > 170 && p.b > 170 && p.r < 120; });
}

TEST_F(GuiTest, ViewShowsTheTranslucentTexturedDieAndTheCyanSphere)
{
    start();
    ViewPicture picture;
    ASSERT_NE(picture.image, nullptr);
    const Pixel background = picture.at(outsideX, outsideY);
    EXPECT_NEAR(background.r, 25, 3);
    EXPECT_NEAR(background.g, 25, 3);
    EXPECT_GE(cyanPixelsAround(picture, 81, 81), 8);
    const Pixel face = picture.at(plainX, plainY);
    const Pixel pip = picture.at(pipX, pipY);
    // Translucent: lighter than the background, far from opaque ivory.
    EXPECT_GT(face.r, background.r + 50) << face.r;
    EXPECT_LT(face.r, 200);
    // Textured: the pip is dark on the lighter face.
    EXPECT_LT(pip.r + 40, face.r) << pip.r << " vs " << face.r;
}

TEST_F(GuiTest, AMissingFaceImageLeavesThatFacePlain)
{
    start();
    fs::remove(dir + "/assets/textures/five_side.jpg");
    ViewPicture picture;
    const Pixel face = picture.at(plainX, plainY);
    const Pixel pip = picture.at(pipX, pipY);
    EXPECT_NEAR(pip.r, face.r, 6) << "no pips without the image";
    EXPECT_GT(face.r, 60);
}

// Broken or unusual face images: the program keeps drawing, and only that
// face goes plain when its image cannot be used.
TEST_F(GuiTest, UnusualFaceImagesAreDrawnOrLeftPlain)
{
    start();
    const std::string five = dir + "/assets/textures/five_side.jpg";
    const std::string original = readFile(five);
    struct Case {
        const char* what;
        std::function<bool()> make;
        bool textured;
    };
    const Case cases[] = {
        {"greyscale", [&] { return writeTestJpeg(five, 128, 128, 1); }, true},
        {"rows of 99 bytes", [&] { return writeTestJpeg(five, 33, 33, 3); }, true},
        {"declares 20000 x 20000",
         [&] { return writeTestJpeg(five, 128, 128, 3) && declareJpegSize(five, 20000, 20000); },
         false},
        {"truncated",
         [&] {
             std::ofstream(five, std::ios::binary) << original.substr(0, original.size() / 3);
             return true;
         },
         true},
        {"not a picture", [&] { std::ofstream(five) << "hello"; return true; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.make());
        ViewPicture picture;
        ASSERT_NE(picture.image, nullptr);
        EXPECT_NEAR(picture.at(outsideX, outsideY).r, 25, 3);
        if (!c.textured) {
            EXPECT_NEAR(picture.at(pipX, pipY).r, picture.at(plainX, plainY).r, 6);
        }
    }
    // The test pictures put a dark square where the real five has its pip.
    ASSERT_TRUE(writeTestJpeg(five, 128, 128, 1));
    ViewPicture grey;
    EXPECT_LT(grey.at(pipX, pipY).r + 40, grey.at(plainX, plainY).r);
}

// No face hides or darkens the point: not the pip in the middle of the five
// in front of it, nor the one of the one seen from above, nor a face it
// lies behind.
TEST_F(GuiTest, ThePointIsBrightAtEveryPositionAndCamera)
{
    start();
    struct Case {
        const char* what;
        float x, y, z;
        float pitch;  // camera turned about its right axis, radians
        int cx, cy;   // where the sphere's centre is drawn
    };
    const Case cases[] = {
        {"centre behind the five's middle pip", 0, 0, 0, 0, 81, 81},
        {"centre under the one, from above", 0, 0, 0, 1.5707963f, 81, 81},
        {"on the face of three, behind the five", -9, 0, 0, 0, 108, 81},
        {"bottom face, behind the five", 0, -9, 0, 0, 81, 108},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app.positionView->pointX = c.x;
        app.positionView->pointY = c.y;
        app.positionView->pointZ = c.z;
        app.positionView->camera = Camera();
        rotateCamera(app.positionView->camera, app.positionView->camera.right, c.pitch);
        ViewPicture picture;
        ASSERT_NE(picture.image, nullptr);
        EXPECT_GE(brightCyanAround(picture, c.cx, c.cy), 8);
    }
}

// A pipe in a face image's place never stalls the drawing; images are read
// once, not at every redraw, and a face that cannot be used is said once.
TEST_F(GuiTest, FaceImagesAreReadOnceAndOnlyFromRegularFiles)
{
    const std::string five = dir + "/assets/textures/five_side.jpg";
    const std::string two = dir + "/assets/textures/two_side.jpg";
    const std::string original = readFile(five);
    fs::remove(five);
    ASSERT_EQ(::mkfifo(five.c_str(), 0600), 0);
    std::ofstream(two) << "hello";
    const std::string four = dir + "/assets/textures/four_side.jpg";
    fs::remove(four);
    fs::create_symlink("four_side.jpg", four);  // a link to itself
    testing::internal::CaptureStderr();
    start();
    for (int i = 0; i < 4; ++i) {
        ViewPicture picture;
        EXPECT_NEAR(picture.at(pipX, pipY).r, picture.at(plainX, plainY).r, 6) << "five is plain";
    }
    std::istringstream lines(testing::internal::GetCapturedStderr());
    std::string said;  // the program's own lines, not the libraries'
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("quorvel: ", 0) == 0)
            said += line + "\n";
    }
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 3) << said;
    EXPECT_NE(said.find("five_side.jpg is not a regular file"), std::string::npos) << said;
    EXPECT_NE(said.find("two_side.jpg cannot be used as a face image: it is not a JPEG image"),
              std::string::npos) << said;
    EXPECT_NE(said.find("four_side.jpg cannot be read: " + std::string(std::strerror(ELOOP))),
              std::string::npos) << said;
    // The file put back is read at the next draw.
    fs::remove(five);
    std::ofstream(five, std::ios::binary) << original;
    ViewPicture restored;
    EXPECT_LT(restored.at(pipX, pipY).r + 40, restored.at(plainX, plainY).r);
}

TEST_F(GuiTest, TypingAPositionMovesTheSphere)
{
    start();
    app.xInput->value("-9");  // drawn mirrored: the sphere moves to view +x
    app.xInput->do_callback();
    ViewPicture picture;
    EXPECT_EQ(cyanPixelsAround(picture, 81, 81), 0);
    EXPECT_GE(cyanPixelsAround(picture, 108, 80), 8);
}

// ---------------------------------------------------------------------------
// The axis letters

// The letters as drawn: each one's strokes fill its place in its colour,
// at the corners of the range, from the default camera and a turned one.
TEST_F(GuiTest, AxisLettersAreDrawnWhereTheyArePlaced)
{
    start();
    const std::function<bool(const Pixel&)> colours[3] = {
        [](const Pixel& p) { return p.r > 200 && p.g > 200 && p.b < 80; },
        [](const Pixel& p) { return p.r < 80 && p.g > 200 && p.b > 200; },
        [](const Pixel& p) { return p.r > 200 && p.g < 80 && p.b > 200; },
    };
    const Camera cameras[] = {Camera(), turnedCamera(0.7f, 0.5f)};
    for (const Camera& camera : cameras) {
        for (int corner = 0; corner < 8; ++corner) {
            const float x = corner & 1 ? 9.0f : -9.0f, y = corner & 2 ? 9.0f : -9.0f,
                        z = corner & 4 ? 9.0f : -9.0f;
            SCOPED_TRACE("at " + std::to_string(x) + " " + std::to_string(y) + " " +
                         std::to_string(z) + (&camera == cameras ? ", default camera" : ", turned"));
            app.positionView->pointX = x;
            app.positionView->pointY = y;
            app.positionView->pointZ = z;
            app.positionView->camera = camera;
            ViewPicture picture;
            ASSERT_NE(picture.image, nullptr);
            const AxisLabelLayout layout = placeAxisLabels(camera, x, y, z, viewSide, viewSide);
            for (int axis = 0; axis < 3; ++axis) {
                const glm::vec2 c = layout.labels[axis].centre;
                int lit = 0;
                for (int py = static_cast<int>(c.y - 7); py <= static_cast<int>(c.y + 7); ++py) {
                    for (int px = static_cast<int>(c.x - 5); px <= static_cast<int>(c.x + 5); ++px)
                        lit += colours[axis](picture.at(px, py)) ? 1 : 0;
                }
                // A whole letter, not a line of its colour passing by (at
                // most 15 pixels across this box).
                EXPECT_GE(lit, 30) << "letter " << "XYZ"[axis];
            }
        }
    }
    // The lines end where the letters' rule takes them to end: it projects
    // as the drawing does. A line's end may be seen through a face, which
    // tints it: there its colour only leads.
    const std::function<bool(const Pixel&)> tinted[3] = {
        [](const Pixel& p) { return std::min(p.r, p.g) > p.b + 60; },
        [](const Pixel& p) { return std::min(p.g, p.b) > p.r + 60; },
        [](const Pixel& p) { return std::min(p.r, p.b) > p.g + 60; },
    };
    for (const Camera& camera : cameras) {
        app.positionView->pointX = 0;
        app.positionView->pointY = 0;
        app.positionView->pointZ = 0;
        app.positionView->camera = camera;
        ViewPicture picture;
        const AxisLabelLayout layout = placeAxisLabels(camera, 0, 0, 0, viewSide, viewSide);
        for (int axis = 0; axis < 3; ++axis) {
            const AxisLabel& label = layout.labels[axis];
            if (label.outward == glm::vec2(0.0f))
                continue;  // seen end-on
            SCOPED_TRACE("line " + std::string(1, "XYZ"[axis]));
            // Within a pixel either way, for where the rasteriser puts a line.
            auto near = [&](const glm::vec2& at) {
                int count = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx)
                        count += tinted[axis](picture.at(std::lround(at.x) + dx,
                                                         std::lround(at.y) + dy));
                }
                return count;
            };
            EXPECT_GT(near(label.end - 3.0f * label.outward), 0) << "the line ends sooner";
            EXPECT_EQ(near(label.end + 4.0f * label.outward), 0) << "the line goes on";
        }
    }
}


}  // namespace

namespace {

// What the sync passes reported, in order.
class RecordingListener : public PositionListener {
public:
    void pointMoved(int axis, float value) override { moves.emplace_back(axis, value); }
    void planeChanged(bool zActive) override { planes.push_back(zActive); }
    std::vector<std::pair<int, float>> moves;
    std::vector<bool> planes;
};

// A pass reports each coordinate and the plane that changed since the last
// one, once; the values shown at start-up count as seen, the plane as Y.
TEST(PositionSyncTest, EachChangeIsReportedOnce)
{
    GlWindow view(0, 0, 100, 100, "");
    RecordingListener listener;
    PositionSync sync(view, listener);
    view.pointX = 1.5f;
    view.zActive = true;
    sync.prime();
    EXPECT_TRUE(sync.syncOnce());
    EXPECT_TRUE(listener.moves.empty()) << "the shown point is not written again";
    EXPECT_EQ(listener.planes, std::vector<bool>{true});
    EXPECT_FALSE(sync.syncOnce());

    view.pointY = -2.5f;
    view.pointZ = 9.0f;
    view.zActive = false;
    EXPECT_TRUE(sync.syncOnce());
    const std::vector<std::pair<int, float>> expected = {{1, -2.5f}, {2, 9.0f}};
    EXPECT_EQ(listener.moves, expected);
    EXPECT_EQ(listener.planes, (std::vector<bool>{true, false}));
    EXPECT_FALSE(sync.syncOnce());
}

// The thread's loop ends when its flag is cleared, having reported what
// changed while it ran.
TEST(PositionSyncTest, RunReportsChangesUntilStopped)
{
    GlWindow view(0, 0, 100, 100, "");
    RecordingListener listener;
    PositionSync sync(view, listener);
    sync.prime();
    // The toolkit makes its lock at the first use, which the program's
    // start-up makes before any worker starts.
    Fl::lock();
    Fl::unlock();
    std::atomic<bool> running{true};
    std::thread thread([&] { sync.run(running); });
    view.pointX = -4.0f;
    // A generous deadline: a loaded machine or a sanitizer slows the thread.
    bool seen = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!seen && std::chrono::steady_clock::now() < deadline) {
        Fl::lock();
        seen = !listener.moves.empty();
        Fl::unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    running = false;
    thread.join();
    ASSERT_TRUE(seen);
    EXPECT_EQ(listener.moves.front(), (std::pair<int, float>{0, -4.0f}));
}

}  // namespace
