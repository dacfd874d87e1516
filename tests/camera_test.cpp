/*
 * Checks a camera's path from text to use, then the handling of JPEG face images. Camera text is
 * compared exactly when written and within a tolerance when read back, and the file reader is held
 * to the text parser's result or to the default camera. Rotations are compared with positions
 * worked out from sines and cosines about an eye 3 units from the centre. The image tests build
 * their own small JPEGs and pixel arrays, so no picture files need to be supplied.
 */
#include "common/camera.h"
#include "common/texture.h"

#include "jpeg_support.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// There is no line end after the last record, and the exact comparison below would fail if one
// were written.
const char* const defaultCameraFile = "EYE : 0.000000 0.000000 3.000000\n"
                                      "CENTER : 0.000000 0.000000 0.000000\n"
                                      "UP : 0.000000 1.000000 0.000000\n"
                                      "LOOK : 0.000000 0.000000 -1.000000\n"
                                      "RIGHT : 1.000000 0.000000 0.000000";

void expectVec(const glm::vec3& v, float x, float y, float z, float tolerance = 1e-6f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

// Goes through the vectors by pointers to members. A tolerance of 0 demands equal values, and a
// NaN in either camera fails at any tolerance.
void expectSameCamera(const Camera& a, const Camera& b, float tolerance)
{
    const glm::vec3 Camera::*members[] = {&Camera::eye, &Camera::center, &Camera::up,
                                          &Camera::look, &Camera::right};
    for (auto m : members)
        expectVec(a.*m, (b.*m).x, (b.*m).y, (b.*m).z, tolerance);
}

TEST(CameraFileTest, DefaultCameraIsWrittenByteForByte)
{
    EXPECT_EQ(formatCamera(Camera()), defaultCameraFile);
}

TEST(CameraFileTest, NegativeZeroKeepsItsSign)
{
    Camera c;
    // The text is compared because 0.0 and -0.0 are equal as numbers, so expectVec could not tell
    // them apart. The first record is 34 characters long here.
    c.eye = glm::vec3(-0.0f, -1.5f, 2.25f);
    EXPECT_EQ(formatCamera(c).substr(0, 34), "EYE : -0.000000 -1.500000 2.250000");
}

TEST(CameraFileTest, WrittenCameraReadsBack)
{
    Camera c;
    rotateCamera(c, c.up, 0.7f);
    rotateCamera(c, c.right, -0.3f);
    // Six decimals round each component by at most 0.0000005, which stays within the tolerance of
    // 0.000001.
    expectSameCamera(parseCamera(formatCamera(c)), c, 1e-6f);
}

TEST(CameraFileTest, ReadingTable)
{
    struct Case {
        const char* what;
        const char* text;
        glm::vec3 eye, center, up;
    };
    // The default vectors, expected wherever a record is absent or not recognised.
    const glm::vec3 e(0, 0, 3), o(0, 0, 0), u(0, 1, 0);
    // The expected values fit text taken five tokens at a time: key, separator, three numbers. In
    // the record of two numbers, "EYE : 1 2 CENTER" gives the eye (1, 2, 0). The next group, ": 4
    // 5 6 UP", starts with no key, nor does the rest, so centre and up keep their defaults.
    const Case cases[] = {
        {"other order and separators",
         "UP = 0 0 1\nEYE - 1 2 3", glm::vec3(1, 2, 3), o, glm::vec3(0, 0, 1)},
        {"only CENTER", "CENTER : 1 2 3", e, glm::vec3(1, 2, 3), u},
        {"lower case keys ignored", "eye : 1 2 3\ncenter : 4 5 6", e, o, u},
        {"a record of two numbers shifts the rest",
         "EYE : 1 2\nCENTER : 4 5 6\nUP : 0 0 1", glm::vec3(1, 2, 0), o, u},
        {"last record without line end", "CENTER : 7 8 9", e, glm::vec3(7, 8, 9), u},
        {"not a number reads 0, leading number kept", "EYE : x 2abc 3", glm::vec3(0, 2, 3), o, u},
        {"trailing tokens ignored", "EYE : 1 1 1 UP :", glm::vec3(1, 1, 1), o, u},
        {"later record wins", "EYE : 1 1 1 EYE : 2 2 2", glm::vec3(2, 2, 2), o, u},
    };
    for (const Case& c : cases) {
        const Camera cam = parseCamera(c.text);
        SCOPED_TRACE(c.what);
        expectVec(cam.eye, c.eye.x, c.eye.y, c.eye.z);
        expectVec(cam.center, c.center.x, c.center.y, c.center.z);
        expectVec(cam.up, c.up.x, c.up.y, c.up.z);
    }
}

// A file whose camera could show nothing gives the default camera; a
// byte-order mark before the first record is skipped.
TEST(CameraFileTest, UnusableCamerasGiveTheDefaults)
{
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/quorvel-camera-XXXXXX";
    const std::string dir = ::mkdtemp(pattern);
    const std::string path = dir + "/gsettings.txt";
    struct Case {
        const char* what;
        std::string text;
        bool usable;
    };
    // The byte-order mark is a literal of its own because a hex escape takes in every hex digit
    // after it: joined up, the E of EYE would become part of the last escape.
    const Case cases[] = {
        {"the written default", formatCamera(Camera()), true},
        {"turned", "EYE : 3 0 0\nLOOK : -1 0 0\nRIGHT : 0 0 -1", true},
        {"byte-order mark", "\xEF\xBB\xBF" "EYE : 0 0 5", true},
        {"eye not a number", "EYE : nan 0 3", false},
        {"infinite centre", "CENTER : inf 0 0", false},
        {"zero-length up", "UP : 0 0 0", false},
        {"zero-length right", "RIGHT : 0 0 0", false},
        {"zero-length look", "LOOK : 0 0 0", false},
        {"eye on the centre", "EYE : 0 0 0", false},
        {"looking along up", "EYE : 0 3 0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before it is read. Truncating removes the previous case's text.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
        const Camera read = readCameraFile(path);
        if (c.usable) {
            // The parser is given the text without the mark's three bytes.
            expectSameCamera(read, parseCamera(c.text.substr(c.text[0] == '\xEF' ? 3 : 0)), 0.0f);
        } else {
            expectSameCamera(read, Camera(), 0.0f);
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(CameraFileTest, MissingFileGivesDefaults)
{
    Camera start;
    // An eye unlike the default's shows that the result is the default camera and not the one
    // passed in.
    start.eye = glm::vec3(5, 5, 5);
    expectSameCamera(readCameraFile("/nonexistent/gsettings.txt", start), Camera(), 0.0f);
}

TEST(CameraRotationTest, LeftThenRightReturnsTheCamera)
{
    Camera c;
    rotateCamera(c, c.up, 0.1f);
    rotateCamera(c, c.up, -0.1f);
    expectSameCamera(c, Camera(), 1e-6f);
}

TEST(CameraRotationTest, TurnsByMinusAngleAboutTheAxis)
{
    // Left arrow: rotate about up by +0.1, which moves the eye towards -x.
    Camera c;
    rotateCamera(c, c.up, 0.1f);
    // The eye goes from (0, 0, 3) to about (-0.2995, 0, 2.985). A right-handed turn by +0.1 would
    // give x the opposite sign.
    expectVec(c.eye, -3 * std::sin(0.1f), 0, 3 * std::cos(0.1f), 1e-5f);
    expectVec(c.up, 0, 1, 0);
    // Up arrow: rotate about right by +0.1 raises the eye.
    Camera d;
    rotateCamera(d, d.right, 0.1f);
    EXPECT_GT(d.eye.y, 0.0f);
    expectVec(d.right, 1, 0, 0);
}

TEST(CameraRotationTest, SixteenStepsUpGoOverTheTop)
{
    Camera c;
    for (int i = 0; i < 16; ++i)
        rotateCamera(c, c.right, 0.1f);
    // 1.6 rad is past straight above: the eye is behind the die, up has flipped z.
    EXPECT_LT(c.eye.z, 0.0f);
    // After 1.6 rad the eye's y is 3 sin 1.6, about 2.9987, and its z is 3 cos 1.6, about -0.088.
    EXPECT_GT(c.eye.y, 2.9f);
    EXPECT_NEAR(glm::length(c.eye), 3.0f, 1e-4f);
}

TEST(CameraRotationTest, ZeroLengthAxisLeavesTheCameraFinite)
{
    // parseCamera keeps zero-length vectors, which readCameraFile turns into the defaults, so it
    // can supply the bad axes here.
    Camera c = parseCamera("UP : 0 0 0\nRIGHT : 0 0 0");
    EXPECT_FALSE(rotateCamera(c, c.up, 0.1f));
    EXPECT_FALSE(rotateCamera(c, c.right, -0.1f));
    EXPECT_FALSE(rotateCamera(c, glm::vec3(NAN, 0, 0), 0.1f));
    expectVec(c.eye, 0, 0, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(std::isfinite(c.look[i]));
        EXPECT_TRUE(std::isfinite(c.eye[i]));
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Face images

namespace {

std::string tempPath(const std::string& name)
{
    // The process id keeps test processes running at the same time from sharing files.
    return std::filesystem::temp_directory_path() /
           ("quorvel_" + std::to_string(::getpid()) + "_" + name);
}

TEST(FaceImageTest, SizeIsReadFromTheHeaderWithoutDecoding)
{
    const std::string rgb = tempPath("rgb.jpg"), grey = tempPath("grey.jpg");
    // Unequal sides would reveal width and height being swapped.
    ASSERT_TRUE(writeTestJpeg(rgb, 33, 20, 3));
    ASSERT_TRUE(writeTestJpeg(grey, 64, 64, 1));
    // Asserted first, because dereferencing an empty optional is undefined.
    ASSERT_TRUE(readJpegSize(rgb).has_value());
    EXPECT_EQ(readJpegSize(rgb)->width, 33);
    EXPECT_EQ(readJpegSize(rgb)->height, 20);
    EXPECT_EQ(readJpegSize(grey)->width, 64);
    EXPECT_TRUE(isAcceptableTextureSize(*readJpegSize(rgb)));

    const std::string huge = tempPath("huge.jpg");
    std::filesystem::copy_file(rgb, huge, std::filesystem::copy_options::overwrite_existing);
    // Only the declared size grows; the picture data is still that of 33 by 20 pixels. Reading the
    // size succeeds, and refusing it is left to isAcceptableTextureSize.
    ASSERT_TRUE(declareJpegSize(huge, 20000, 20000));
    ASSERT_TRUE(readJpegSize(huge).has_value());
    EXPECT_EQ(readJpegSize(huge)->width, 20000);
    EXPECT_FALSE(isAcceptableTextureSize(*readJpegSize(huge)));

    const std::string text = tempPath("text.jpg"), stub = tempPath("stub.jpg");
    std::ofstream(text) << "not a picture";
    std::ofstream(stub) << "\xFF\xD8\xFF\xE0";  // the start of a header, then nothing
    EXPECT_FALSE(readJpegSize(text).has_value());
    EXPECT_FALSE(readJpegSize(stub).has_value());
    EXPECT_FALSE(readJpegSize(tempPath("missing.jpg")).has_value());
    EXPECT_FALSE(isAcceptableTextureSize({0, 0}));
    EXPECT_FALSE(isAcceptableTextureSize({maxTextureSide + 1, 16}));
    for (const std::string& p : {rgb, grey, huge, text, stub})
        std::filesystem::remove(p);
}

TEST(FaceImageTest, PixelsArePackedAsRgbWithoutReadingPastTheRows)
{
    // Two rows of 3 grey pixels, each row padded to 4 bytes.
    const unsigned char grey[] = {1, 2, 3, 99, 4, 5, 6, 99};
    // The last argument is the bytes from one row to the next, 4 for 3 pixels, so the 99s must not
    // appear in the result.
    const std::vector<unsigned char> fromGrey = packRgb(grey, 3, 2, 1, 4);
    EXPECT_EQ(fromGrey, (std::vector<unsigned char>{1, 1, 1, 2, 2, 2, 3, 3, 3,
                                                    4, 4, 4, 5, 5, 5, 6, 6, 6}));
    const unsigned char rgba[] = {1, 2, 3, 255, 4, 5, 6, 255};
    // Alpha is dropped. A row length of 0 is accepted for unpadded rows, but one too short is
    // refused: below, 5 is given where 2 pixels of 3 bytes need 6.
    EXPECT_EQ(packRgb(rgba, 2, 1, 4, 0), (std::vector<unsigned char>{1, 2, 3, 4, 5, 6}));
    const unsigned char greyAlpha[] = {7, 255, 8, 255};
    EXPECT_EQ(packRgb(greyAlpha, 2, 1, 2, 0), (std::vector<unsigned char>{7, 7, 7, 8, 8, 8}));
    const unsigned char rgb[] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(packRgb(rgb, 2, 1, 3, 0), (std::vector<unsigned char>{1, 2, 3, 4, 5, 6}));
    // Layouts that cannot be right give nothing rather than a read past the end.
    EXPECT_TRUE(packRgb(rgb, 2, 1, 3, 5).empty());
    EXPECT_TRUE(packRgb(rgb, 2, 1, 5, 0).empty());
    EXPECT_TRUE(packRgb(nullptr, 2, 1, 3, 0).empty());
    EXPECT_TRUE(packRgb(rgb, 0, 1, 3, 0).empty());
}

}  // namespace
