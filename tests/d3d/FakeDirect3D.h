#pragma once

// A thin stand-in of the Direct3D 9 interfaces that the device layer calls, for the
// paths a real device under Wine never takes (lost devices, failed resets, odd caps):
// each call it answers is written to a log, and the results it gives are set by the test.
// It is C, so that it can fill the interfaces' function tables by name.

#include <windows.h>
#include <d3d9.h>

#ifdef __cplusplus
extern "C" {
#endif

#define FAKE_MAX_QUEUE 8
#define FAKE_MAX_MODES 16

typedef struct FakeDirect3D {
    // Results: queues are taken front first; an empty queue answers D3D_OK.
    HRESULT testCooperativeLevel[FAKE_MAX_QUEUE];
    int testCooperativeLevelCount;
    HRESULT reset[FAKE_MAX_QUEUE];
    int resetCount;
    HRESULT present;
    HRESULT createDevice;
    HRESULT setRenderTarget;
    DWORD devCaps;              // the adapter's D3DCAPS9.DevCaps
    DWORD maxAnisotropy;        // the device's D3DCAPS9.MaxAnisotropy
    D3DDISPLAYMODE modes[FAKE_MAX_MODES];
    int modeCount;
    D3DFORMAT supportedFormat;  // the one format CheckDeviceFormat accepts

    // What the layer asked for.
    D3DPRESENT_PARAMETERS createParameters;
    DWORD behaviourFlags;
    int liveSurfaces;           // fake surfaces handed out and not released
    char log[4096];
} FakeDirect3D;

// Makes a fake whose results are all D3D_OK; free it with fakeDestroy.
FakeDirect3D* fakeCreate(void);
void fakeDestroy(FakeDirect3D* fake);
// Returns the fake's IDirect3D9 with one reference for the caller.
IDirect3D9* fakeDirect3D(FakeDirect3D* fake);
// Appends a line to the log.
void fakeLog(FakeDirect3D* fake, const char* line);
// Empties the log.
void fakeClearLog(FakeDirect3D* fake);

#ifdef __cplusplus
}
#endif
