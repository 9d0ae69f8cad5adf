// The cost of a script's windows: Frame.create and Frame.dispose of N frames in a script
// run (beside a main Frame that stays, as in a game), the same frames released by the
// collector, owners disposed with a Frame each that they own, and Frame.hide; as the
// baseline in the same run, windows of the same style made, hidden and destroyed with the
// plain calls (CreateWindowEx, ShowWindow, DestroyWindow). Prints milliseconds per frame
// and the ratio to the baseline. Run with scripts/bench.sh; an argument sets N (5 by
// default).
#include "host/Application.h"
#include "host/Frame.h"
#include "host/ScriptRun.h"

#include "core/src/Clock.h"

#include <lua.hpp>

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

const DWORD PLAIN_STYLE = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

double secondsSince(int64_t start) {
    return core::ticksToSeconds(core::getPerformanceCounter() - start);
}

void dispatchPending() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// Runs a chunk (given n) and returns the seconds it took, or a negative value after an
// error, which it prints.
double timeChunk(lua_State* L, const char* code, int n) {
    if (luaL_loadstring(L, code) != 0) {
        fprintf(stderr, "%s\n", lua_tostring(L, -1));
        lua_pop(L, 1);
        return -1;
    }
    lua_pushinteger(L, n);
    const int64_t start = core::getPerformanceCounter();
    if (lua_pcall(L, 1, 0, 0) != 0) {
        fprintf(stderr, "%s\n", lua_tostring(L, -1));
        lua_pop(L, 1);
        return -1;
    }
    return secondsSince(start);
}

LRESULT CALLBACK plainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Makes n windows with the plain calls, hides them and makes them again, then destroys
// them; returns the seconds per window of each of the three steps.
void plainWindows(int n, double& createSeconds, double& hideSeconds, double& destroySeconds) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = plainProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = "PlainBenchWindow";
    RegisterClassA(&windowClass);
    HWND* windows = new HWND[n];
    int64_t start = core::getPerformanceCounter();
    for (int i = 0; i < n; ++i) {
        windows[i] = CreateWindowExA(0, windowClass.lpszClassName, "plain", PLAIN_STYLE, 100, 100, 500, 500,
                                     nullptr, nullptr, windowClass.hInstance, nullptr);
    }
    createSeconds = secondsSince(start) / n;
    dispatchPending();
    start = core::getPerformanceCounter();
    for (int i = 0; i < n; ++i) {
        ShowWindow(windows[i], SW_HIDE);
    }
    dispatchPending();
    hideSeconds = secondsSince(start) / n;
    for (int i = 0; i < n; ++i) {
        DestroyWindow(windows[i]);
        windows[i] = CreateWindowExA(0, windowClass.lpszClassName, "plain", PLAIN_STYLE, 100, 100, 500, 500,
                                     nullptr, nullptr, windowClass.hInstance, nullptr);
    }
    dispatchPending();
    start = core::getPerformanceCounter();
    for (int i = 0; i < n; ++i) {
        DestroyWindow(windows[i]);
    }
    dispatchPending();
    destroySeconds = secondsSince(start) / n;
    delete[] windows;
}

void report(const char* what, double seconds, int n, double baseline) {
    if (seconds < 0) {
        printf("%-36s failed\n", what);
        return;
    }
    const double perFrame = seconds / n;
    printf("%-36s %9.2f ms per frame, plain calls %9.2f ms, ratio %.3f\n", what, perFrame * 1e3, baseline * 1e3,
           perFrame / baseline);
}

} // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? atoi(argv[1]) : 5;
    if (n <= 0) {
        fprintf(stderr, "usage: window_bench [N]\n");
        return 2;
    }
    double plainCreate = 0, plainHide = 0, plainDestroy = 0;
    plainWindows(n, plainCreate, plainHide, plainDestroy);

    Application application;
    lua_State* L = startRun(application);
    lua_settop(L, 0);
    if (luaL_dostring(L, "function vec(x, y, z, w) return {x, y, z, w} end main = Frame.create({x = 0, y = 0})") !=
        0) {
        fprintf(stderr, "%s\n", lua_tostring(L, -1));
        return 1;
    }
    pumpFrames();
    printf("frames, %d of each\n", n);
    const double created = timeChunk(L, "frames = {} for i = 1, ... do frames[i] = Frame.create() end", n);
    pumpFrames();
    const double disposed = timeChunk(L, "for i = 1, ... do frames[i]:dispose() end frames = nil", n);
    pumpFrames();
    timeChunk(L, "frames = {} for i = 1, ... do frames[i] = Frame.create() end", n);
    pumpFrames();
    const double collected = timeChunk(L, "frames = nil collectgarbage() collectgarbage()", n);
    pumpFrames();
    timeChunk(L, "owners = {} for i = 1, ... do local owner = Frame.create() "
                 "owners[i] = {owner, Frame.create({parent = owner})} end",
              n);
    pumpFrames();
    const double owners = timeChunk(L, "for i = 1, ... do owners[i][1]:dispose() end", n);
    pumpFrames();
    timeChunk(L, "for i = 1, ... do owners[i][2]:dispose() end owners = nil", n);
    timeChunk(L, "frames = {} for i = 1, ... do frames[i] = Frame.create() end", n);
    pumpFrames();
    const double hidden = timeChunk(L, "for i = 1, ... do frames[i]:hide() end", n);
    pumpFrames();
    timeChunk(L, "for i = 1, ... do frames[i]:dispose() end frames = nil", n);
    report("Frame.create", created, n, plainCreate);
    report("Frame.dispose", disposed, n, plainDestroy);
    report("Frame collected", collected, n, plainDestroy);
    report("owner Frame.dispose (with its owned)", owners, n, plainDestroy);
    report("Frame.hide", hidden, n, plainHide);
    endRun(L);
    return 0;
}
