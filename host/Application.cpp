/*
 * Drives the script runs: run repeats runOnce until quit is set, and runOnce starts a Lua state,
 * runs the project script, then cycles through window messages, updateFrame and a wait for the
 * frame cap. The timing globals carry over from frame to frame, with lastFrameTicks at 0 meaning
 * that no frame came before. Errors in the display function or the host end the process through
 * fatalError.
 */
#include "Application.h"

#include "FatalError.h"
#include "Frame.h"
#include "LuaBoundary.h"
#include "ObjectLifetime.h"
#include "ScriptRun.h"

#include "core/src/Clock.h"
#include "core/src/Exception.h"
#include "core/src/FileSystem.h"
#include "core/src/System.h"

#include <lua.hpp>

Application* theApplication = nullptr;
Frame* theMainFrame = nullptr;
engine::EngineSystems* theEngineSystems = nullptr;

int64_t runStartTicks = 0;
int64_t lastFrameTicks = 0;
double frameTime = 0.0;
double deltaTime = 0.0;

Application::Application()
    : quit(false), restart(false), companyName("My Company"), applicationName("My Application"), icon(nullptr),
      maxFrameRate(1000) {
    theApplication = this;
    rootDirectory = core::getCurrentDirectory();
    libDirectory = rootDirectory + "/lib";
}

Application::~Application() {
    if (theApplication == this) {
        theApplication = nullptr;
    }
}

void Application::setProjectPath(const char* path) {
    projectPath = path;
    projectPath.replace("\\", "/");
    const int slash = projectPath.rfind("/");
    if (slash >= 0) {
        // The end index of substring is inclusive, so the folder keeps its slash:
        // game\src\main.lua splits into game/src/ and main.lua.
        projectFolder = projectPath.substring(0, slash);
        projectFile = projectPath.substring(slash + 1);
    } else {
        projectFolder = core::String();
        projectFile = projectPath;
    }
}

double computeDeltaTime(int64_t now, int64_t last) {
    if (last == 0) {
        return FIRST_FRAME_DELTA;
    }
    const double seconds = core::ticksToSeconds(now - last);
    // A 3-second stall yields 0.1, which keeps one slow frame from becoming a huge step in the
    // scripts.
    return seconds < 0.1 ? seconds : 0.1;
}

double framePeriod(int maxFrameRate) {
    // A cap of 0 becomes 1, which also rules out a division by zero; 5000 becomes 1000, a period
    // of one millisecond.
    const int cap = maxFrameRate < 1 ? 1 : maxFrameRate > 1000 ? 1000 : maxFrameRate;
    return 1.0 / cap;
}

void updateFrame(lua_State* L, int messageHandler) {
    const int64_t now = core::getPerformanceCounter();
    frameTime = core::ticksToSeconds(now - runStartTicks);
    deltaTime = computeDeltaTime(now, lastFrameTicks);
    lastFrameTicks = now;

    const int top = lua_gettop(L);
    lua_getfield(L, LUA_REGISTRYINDEX, DISPLAY_FUNCTION_KEY);
    if (!lua_isfunction(L, -1)) {
        // The next frame with a display function gets the first-frame delta again.
        lastFrameTicks = 0;
    } else {
        const int status = lua_pcall(L, 0, LUA_MULTRET, messageHandler);
        endNativeCalls(L);
        if (status != 0) {
            fatalError(*theApplication, luaErrorText(L, -1).c_str());
        }
    }
    // LUA_MULTRET keeps whatever the display function returns; dropping it here stops the stack
    // from growing frame by frame.
    lua_settop(L, top);
}

void Application::run() {
    if (core::fileExists("init.lua")) {
        setProjectPath("init.lua");
    }
    if (projectFile.isEmpty()) {
        // Without a project nothing could ever open a window or end the loop.
        startupFailure("File not found: init.lua");
    }
    do {
        // Errors of the host itself (a directory that cannot be entered) are fatal too.
        bool failed = false;
        try {
            runOnce();
        } catch (const core::Exception&) {
            failed = true;
        }
        if (failed) {
            fatalError(*this, core::Exception::getMessage());
        }
    } while (!quit);
}

void Application::runOnce() {
    lua_State* L = startRun(*this);
    // startRun leaves the message handler on top of the stack, and its index stays valid for the
    // whole run.
    const int messageHandler = lua_gettop(L);
    runProjectScript(*this, L, messageHandler);

    // Time spent in the project script does not count towards the first frame's delta.
    lastFrameTicks = 0;
    while (!quit && !restart) {
        // Taken before the messages and the display call, so their time counts: at a cap of 50, 12
        // ms of work leave 8 ms to spin.
        const double t0 = core::ticksToSeconds(core::getPerformanceCounter());
        if (theMainFrame && !pumpFrames()) {
            // The main window is gone: end without another display call.
            quit = true;
            break;
        }
        updateFrame(L, messageHandler);
        const double period = framePeriod(maxFrameRate);
        // Spin rather than sleep: frames stay evenly spaced at the cap.
        while (core::ticksToSeconds(core::getPerformanceCounter()) - t0 < period) {
        }
    }
    endRun(L);
}
