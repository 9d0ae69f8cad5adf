#pragma once

#include "core/src/HashMap.h"
#include "core/src/String.h"

#include <cstdint>

struct lua_State;
class Frame;
namespace engine {
class EngineSystems;
}

// The one object that outlives script runs: the root and project paths, the flags that
// end a run, the restart arguments, the names behind the error log's folder, the icon
// and the frame-rate cap.
class Application {
public:
    // Applies the defaults and takes the current directory as the root directory.
    Application();
    // Clears theApplication.
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Sets the project script: backslashes become '/', and the path splits into the
    // folder (up to and including the last '/') and the file.
    void setProjectPath(const char* path);
    // Runs script runs one after another until one ends with the quit flag.
    void run();

    core::String rootDirectory;
    core::String libDirectory;
    core::String projectPath;
    core::String projectFolder;
    core::String projectFile;
    bool quit;
    bool restart;
    core::HashMap<core::String, core::String> args;
    core::String companyName;
    core::String applicationName;
    void* icon;
    int maxFrameRate;

private:
    // Runs one script run: set-up, the project script, the frame loop, the end.
    void runOnce();
};

// The Application, while it exists.
extern Application* theApplication;
// The run's main Frame (the first the scripts create), or null.
extern Frame* theMainFrame;
// The run's engine, or null.
extern engine::EngineSystems* theEngineSystems;

// Counter value at the start of the current run (when its sys library was registered).
extern int64_t runStartTicks;
// Counter value of the previous frame; 0 when there was none.
extern int64_t lastFrameTicks;
// Seconds from the start of the run to the current frame.
extern double frameTime;
// Seconds since the previous frame, as computeDeltaTime gives them.
extern double deltaTime;

// The delta time of a frame with no previous one: a sixtieth in single precision.
const double FIRST_FRAME_DELTA = static_cast<double>(1.0f / 60.0f);

// Returns the seconds between two counter values, at most 0.1; the first-frame delta
// when there was no previous frame (last == 0).
double computeDeltaTime(int64_t now, int64_t last);
// Returns the seconds a frame lasts at a frame-rate cap (clamped to 1..1000 frames).
double framePeriod(int maxFrameRate);

// Updates the frame times and calls the display function stored in the registry with
// the run's message handler; an error takes the fatal path. Stack: unchanged.
void updateFrame(lua_State* L, int messageHandler);
