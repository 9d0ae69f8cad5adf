#include "support/ImageCompare.h"
#include "support/TempDir.h"

#include "core/src/Image.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

using namespace testing_support;

namespace {

// The size the settings give the demo's window, and the frame it saves: the frame
// after which its light has moved a little way along its circle.
const int WIDTH = 320;
const int HEIGHT = 240;
const int FRAMES = 12;

struct Rgb {
    int r, g, b;
};

// A rectangle of pixels: left, top, width, height.
struct Area {
    int x, y, w, h;
};

// In the overlay's corner panel: its first line (the renderer and the frame rate, in the
// title colour), the lines of the controls below it (in the text colour) and a part right
// of the last line, with no text; then the sky beside the panel.
const Area OVERLAY_TITLE = {11, 11, 248, 15};
const Area OVERLAY_CONTROLS = {11, 29, 248, 60};
const Area EMPTY_PANEL = {200, 75, 60, 12};
const Area SKY_BESIDE_PANEL = {272, 75, 40, 12};
const Rgb TITLE_COLOUR = {255, 214, 64};
const Rgb TEXT_COLOUR = {235, 235, 235};

// Floor in the point light's shadow behind the ball, floor that the light reaches
// unhindered, and floor in the obelisk's shadow.
const Area BALL_SHADOW = {200, 212, 40, 14};
const Area LIT_FLOOR = {140, 200, 40, 12};
const Area OBELISK_SHADOW = {118, 178, 20, 8};

// Sky right below the overlay around the lamp, where its sparks and glow are thickest,
// and the part of the frame that the sparks can reach at all: the lamp, the trail that
// it leaves and the sparks that fall from it.
const Area SPARKS = {225, 98, 80, 34};
const Area LAMP_SURROUNDINGS = {185, 75, 115, 110};

// What a run of the demo left: its exit code, its standard output and the screenshot
// it saved (0 by 0 when there is none).
struct DemoRun {
    DWORD exitCode = 1;
    std::string output;
    core::Image shot;
};

// Returns the text of a host file, or "" when there is none.
std::string readHostText(const std::string& path) {
    std::string text;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) {
        return text;
    }
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, n);
    }
    fclose(file);
    return text;
}

// Returns the first line of text from a position on that starts with a prefix, without
// its line ending, or "" when there is none.
std::string lineStarting(const std::string& text, const std::string& prefix, size_t from = 0) {
    const size_t start = text.find(prefix, from);
    if (start == std::string::npos) {
        return "";
    }
    const size_t end = text.find_first_of("\r\n", start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Returns whether a text ends with a suffix.
bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Runs zorva.exe on the demo's archive in a fresh folder whose settings file holds the
// settings given (each followed by a comma), a size and the screenshot after a number
// of frames (the test's own unless given).
DemoRun runDemo(const std::string& settings, int frames = FRAMES, int width = WIDTH, int height = HEIGHT) {
    DemoRun run;
    TempDir dir;
    EXPECT_TRUE(CopyFileA(ZORVA_DEMO_ARCHIVE, (dir / "vedmarsk.daf").c_str(), FALSE));
    dir.write("demo-settings.lua", "return { " + settings + "width = " + std::to_string(width) +
                                       ", height = " + std::to_string(height) + ", screenshot = 'shot.png', " +
                                       "screenshotFrames = " + std::to_string(frames) + " }\n");
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE output = CreateFileA((dir / "out.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::string command = std::string("\"") + ZORVA_DEMO_EXE + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION process = {};
    const BOOL started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr,
                                        dir.path().c_str(), &startup, &process);
    CloseHandle(output);
    if (!started) {
        ADD_FAILURE() << "zorva.exe did not start";
        return run;
    }
    const DWORD waited = WaitForSingleObject(process.hProcess, 150000);
    if (waited != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 5000);
        ADD_FAILURE() << "the demo did not end";
    }
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    run.output = readHostText(dir / "out.txt");
    run.shot = readHostImage(dir / "shot.png");
    return run;
}

// Returns the mean brightness of an area.
int meanBrightness(const core::Image& image, const Area& area) {
    long long sum = 0;
    for (int y = area.y; y < area.y + area.h; ++y) {
        for (int x = area.x; x < area.x + area.w; ++x) {
            sum += brightnessAt(image, x, y);
        }
    }
    return static_cast<int>(sum / (static_cast<long long>(area.w) * area.h));
}

// Returns whether a pixel lies inside an area.
bool inside(int x, int y, const Area& area) {
    return x >= area.x && x < area.x + area.w && y >= area.y && y < area.y + area.h;
}

// Returns how many pixels of an area are brighter in one frame than in another by more
// than a step.
int pixelsBrighter(const core::Image& frame, const core::Image& than, const Area& area, int step) {
    int count = 0;
    for (int y = area.y; y < area.y + area.h; ++y) {
        for (int x = area.x; x < area.x + area.w; ++x) {
            if (brightnessAt(frame, x, y) > brightnessAt(than, x, y) + step) {
                ++count;
            }
        }
    }
    return count;
}

// Returns how many pixels of two frames of the same size, outside the areas left out,
// differ in brightness by more than a few steps.
int pixelsDifferingOutside(const core::Image& a, const core::Image& b, std::initializer_list<Area> leftOut) {
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y) {
        for (int x = 0; x < a.getWidth(); ++x) {
            bool skipped = false;
            for (const Area& area : leftOut) {
                skipped = skipped || inside(x, y, area);
            }
            if (!skipped && std::abs(brightnessAt(a, x, y) - brightnessAt(b, x, y)) > 8) {
                ++count;
            }
        }
    }
    return count;
}

// Returns how many pixels of an area are within a few steps of a colour.
int pixelsNear(const core::Image& image, const Area& area, const Rgb& colour) {
    int count = 0;
    for (int y = area.y; y < area.y + area.h; ++y) {
        for (int x = area.x; x < area.x + area.w; ++x) {
            uint8_t p[4];
            image.getPixel(x, y, p);
            if (std::abs(p[0] - colour.r) <= 24 && std::abs(p[1] - colour.g) <= 24 && std::abs(p[2] - colour.b) <= 24) {
                ++count;
            }
        }
    }
    return count;
}

// Checks that a screenshot of the demo shows its lit scene under its overlay.
void expectLitSceneWithOverlay(const core::Image& shot, const std::string& label) {
    ASSERT_EQ(shot.getWidth(), WIDTH) << label;
    ASSERT_EQ(shot.getHeight(), HEIGHT) << label;
    const Area whole = {0, 0, WIDTH, HEIGHT};
    EXPECT_GT(meanBrightness(shot, whole), 150) << label << ": the frame is (nearly) black";
    const int shadowed = meanBrightness(shot, BALL_SHADOW);
    const int lit = meanBrightness(shot, LIT_FLOOR);
    EXPECT_GT(lit, shadowed + 80) << label << ": the floor in the ball's shadow (" << shadowed
                                  << ") is not darker than the lit floor (" << lit << ")";
    // Text in the built-in font: enough pixels of each colour in its lines, on a panel
    // that darkens the sky behind it.
    EXPECT_GT(pixelsNear(shot, OVERLAY_TITLE, TITLE_COLOUR), 60) << label << ": no overlay title";
    EXPECT_GT(pixelsNear(shot, OVERLAY_CONTROLS, TEXT_COLOUR), 250) << label << ": no overlay controls text";
    EXPECT_LT(meanBrightness(shot, EMPTY_PANEL) + 100, meanBrightness(shot, SKY_BESIDE_PANEL))
        << label << ": no overlay panel";
}

// Checks that the same frame drawn without shadows is lighter by at least a depth where
// the shadows fall, and only there.
void expectShadowsFall(const DemoRun& shadowed, const DemoRun& unshadowed, int depth, const std::string& label) {
    EXPECT_EQ(unshadowed.exitCode, 0u) << unshadowed.output;
    ASSERT_EQ(unshadowed.shot.getWidth(), WIDTH) << label;
    ASSERT_EQ(shadowed.shot.getWidth(), WIDTH) << label;
    for (const Area& shadow : {BALL_SHADOW, OBELISK_SHADOW}) {
        EXPECT_GT(meanBrightness(unshadowed.shot, shadow), meanBrightness(shadowed.shot, shadow) + depth)
            << label << ": the shadow at " << shadow.x << "," << shadow.y;
    }
    EXPECT_NEAR(meanBrightness(unshadowed.shot, LIT_FLOOR), meanBrightness(shadowed.shot, LIT_FLOOR), 16) << label;
}

// Checks a renderer's frame against its reference, within a tolerance generous enough
// for the frame-rate digits of the overlay, which change from run to run; that the same
// frame drawn without shadows is lighter by at least a depth where the shadows fall, and
// only there; and that drawn without particles it lacks the lamp's sparks, and nothing
// else. (The tolerance alone would let the sparks go missing: they cover fewer pixels
// than it allows.)
void expectReferenceShadowsAndSparks(const DemoRun& run, const std::string& settings, const char* reference,
                                     int shadowDepth, const std::string& label) {
    expectLitSceneWithOverlay(run.shot, label);
    ImageTolerance tolerance;
    tolerance.channel = 40;
    tolerance.pixels = WIDTH * HEIGHT / 50;
    EXPECT_TRUE(matchesReference(run.shot, reference, tolerance)) << label;

    expectShadowsFall(run, runDemo(settings + "shadows = false, "), shadowDepth, label);

    const DemoRun sparkless = runDemo(settings + "particles = false, ");
    EXPECT_EQ(sparkless.exitCode, 0u) << sparkless.output;
    ASSERT_EQ(sparkless.shot.getWidth(), WIDTH) << label;
    ASSERT_EQ(run.shot.getWidth(), WIDTH) << label;
    EXPECT_GT(pixelsBrighter(run.shot, sparkless.shot, SPARKS, 60), 150) << label << ": no sparks around the lamp";
    EXPECT_EQ(pixelsDifferingOutside(run.shot, sparkless.shot, {LAMP_SURROUNDINGS, OVERLAY_TITLE}), 0)
        << label << ": the particles changed the frame away from the lamp";
}

} // namespace

TEST(Demo, OnOpenGLItDrawsTheLitSceneWithItsShadowsSparksAndOverlay) {
    const DemoRun run = runDemo("renderer = 'opengl', ");
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_TRUE(endsWith(lineStarting(run.output, "demo: run 1 started"), " on OpenGL")) << run.output;
    EXPECT_NE(run.output.find("demo: screenshot shot.png after 12 frames"), std::string::npos) << run.output;
    expectReferenceShadowsAndSparks(run, "renderer = 'opengl', ", "demo-opengl", 80, "OpenGL");
}

// With the default renderer the frame is Direct3D 9's own: the demo must not have fallen
// back to OpenGL. Its shadows are shallower than OpenGL's: Direct3D 9 decodes the colour
// maps from sRGB and encodes the tone-mapped frame again, which lifts the dark tones
// where only the ambient and directional light reach.
TEST(Demo, OnDirect3D9ByDefaultItDrawsTheLitSceneWithItsShadowsSparksAndOverlay) {
    const DemoRun run = runDemo("");
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_TRUE(endsWith(lineStarting(run.output, "demo: run 1 started"), " on Direct3D 9")) << run.output;
    EXPECT_EQ(run.output.find("demo: Direct3D 9 cannot draw the demo"), std::string::npos)
        << "the demo fell back to OpenGL:\n" << run.output;
    EXPECT_EQ(run.output.find(" on OpenGL"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("demo: screenshot shot.png after 12 frames"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("demo: quitting in run 1"), std::string::npos) << run.output;
    expectReferenceShadowsAndSparks(run, "", "demo-d3d9", 50, "Direct3D 9");
}

// A long run of the whole demo, its scene with shadows and sparks under its overlay, on
// each renderer: the frames go on to the last, which it saves before it quits.
TEST(Demo, ALongRunGoesOnToItsLastFrameOnBothRenderers) {
    const int frames = 600;
    for (const char* settings : {"renderer = 'opengl', ", ""}) {
        const DemoRun run = runDemo(settings, frames, 96, 72);
        EXPECT_EQ(run.exitCode, 0u) << settings << run.output;
        EXPECT_NE(run.output.find("demo: screenshot shot.png after " + std::to_string(frames) + " frames"),
                  std::string::npos)
            << settings << run.output;
        EXPECT_EQ(run.shot.getWidth(), 96) << settings;
        EXPECT_EQ(run.output.find("demo: Direct3D 9 cannot draw the demo"), std::string::npos) << run.output;
    }
}
