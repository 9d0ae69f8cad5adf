/*
 * Gives a test its own Direct3D 9 objects, laid out so that code expecting real ones can call
 * them. A test calls fakeCreate, sets results in the struct it gets back and hands on the pointer
 * from fakeDirect3D; calls then arrive through the function tables filled in fakeCreate. Each
 * object leads back to one shared FakeDirect3D, which holds the scripted results, the log and the
 * count of live objects. CINTERFACE has to come before the headers, which then declare the
 * interfaces as structs with function tables.
 */
#define CINTERFACE
#include "FakeDirect3D.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// The common head of all four kinds of object. The table pointer must stay first, since a COM
// caller finds the methods through the first pointer of the object.
typedef struct FakeObject {
    void* vtable;
    FakeDirect3D* fake;
    LONG references;
} FakeObject;

// One allocation for everything that lives as long as the fake. The FakeDirect3D must stay the
// first member: allOf casts its address to FakeAll, and fakeDestroy frees through it.
typedef struct FakeAll {
    FakeDirect3D fake;
    FakeObject d3d;
    FakeObject device;
    IDirect3D9Vtbl d3dTable;
    IDirect3DDevice9Vtbl deviceTable;
    IDirect3DSurface9Vtbl surfaceTable;
    IDirect3DVertexBuffer9Vtbl bufferTable;
} FakeAll;

static FakeDirect3D* fakeOf(void* object) {
    return ((FakeObject*)object)->fake;
}

// Formats into 160 bytes, cutting a longer line, and leaves the newline to fakeLog.
static void record(void* object, const char* format, ...) {
    char line[160];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    fakeLog(fakeOf(object), line);
}

// Pops the front result and moves the rest down: with {A, B} and a count of 2 it returns A, moves
// one entry and leaves {B} with a count of 1. An empty queue stays empty and keeps answering
// D3D_OK.
static HRESULT take(HRESULT* queue, int* count) {
    HRESULT hr;
    if (*count == 0) {
        return D3D_OK;
    }
    hr = queue[0];
    memmove(queue, queue + 1, sizeof(HRESULT) * (size_t)(*count - 1));
    --*count;
    return hr;
}

static ULONG WINAPI addRef(void* self) {
    return (ULONG)InterlockedIncrement(&((FakeObject*)self)->references);
}

// Frees nothing at zero, because the IDirect3D9 and the device are embedded in FakeAll. Either can
// be handed out again after its count has dropped to 0.
static ULONG WINAPI releaseShared(void* self) {
    return (ULONG)InterlockedDecrement(&((FakeObject*)self)->references);
}

// Surfaces and buffers are their own heap objects; the fake counts the live ones.
static ULONG WINAPI releaseOwned(void* self) {
    FakeObject* object = (FakeObject*)self;
    LONG left = InterlockedDecrement(&object->references);
    if (left == 0) {
        // The count is lowered through the object, so this has to come before the free.
        object->fake->liveSurfaces--;
        free(object);
    }
    return (ULONG)left;
}

// Starts with one reference, which belongs to the caller. Vertex buffers are made here too, so
// liveSurfaces counts them along with surfaces.
static FakeObject* newObject(FakeDirect3D* fake, void* table) {
    FakeObject* object = (FakeObject*)calloc(1, sizeof(FakeObject));
    object->vtable = table;
    object->fake = fake;
    object->references = 1;
    fake->liveSurfaces++;
    return object;
}

static FakeAll* allOf(void* object) {
    return (FakeAll*)fakeOf(object);
}

/* IDirect3D9 */

static UINT WINAPI d3dGetAdapterModeCount(IDirect3D9* self, UINT adapter, D3DFORMAT format) {
    return (UINT)fakeOf(self)->modeCount;
}

static HRESULT WINAPI d3dEnumAdapterModes(IDirect3D9* self, UINT adapter, D3DFORMAT format, UINT i,
                                          D3DDISPLAYMODE* mode) {
    FakeDirect3D* fake = fakeOf(self);
    // A mode of width 0 is counted but refused. With modeCount 3 and modes[1].Width 0, index 1
    // fails while 0 and 2 succeed, so a test can place a failure in the middle of an enumeration.
    if ((int)i >= fake->modeCount || fake->modes[i].Width == 0) {
        return D3DERR_INVALIDCALL;
    }
    *mode = fake->modes[i];
    return D3D_OK;
}

static HRESULT WINAPI d3dCheckDeviceFormat(IDirect3D9* self, UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                           DWORD usage, D3DRESOURCETYPE resource, D3DFORMAT format) {
    record(self, "CheckDeviceFormat(%d)", (int)format);
    return format == fakeOf(self)->supportedFormat ? D3D_OK : D3DERR_NOTAVAILABLE;
}

static HRESULT WINAPI d3dGetDeviceCaps(IDirect3D9* self, UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
    memset(caps, 0, sizeof *caps);
    // The adapter reports only DevCaps and the device only MaxAnisotropy; the other fields read as
    // zero from both.
    caps->DevCaps = fakeOf(self)->devCaps;
    return D3D_OK;
}

static HRESULT WINAPI d3dCreateDevice(IDirect3D9* self, UINT adapter, D3DDEVTYPE type, HWND window, DWORD behaviour,
                                      D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) {
    FakeAll* all = allOf(self);
    // Copied before the result is looked at, so a test can inspect the request of a creation that
    // fails. devGetDepthStencilSurface later reads EnableAutoDepthStencil from this copy.
    all->fake.createParameters = *parameters;
    all->fake.behaviourFlags = behaviour;
    record(self, "CreateDevice");
    if (FAILED(all->fake.createDevice)) {
        return all->fake.createDevice;
    }
    // There is a single device object: a second creation returns the same pointer with one more
    // reference.
    all->device.references++;
    *device = (IDirect3DDevice9*)&all->device;
    return D3D_OK;
}

/* IDirect3DDevice9 */

static HRESULT WINAPI devTestCooperativeLevel(IDirect3DDevice9* self) {
    FakeDirect3D* fake = fakeOf(self);
    record(self, "TestCooperativeLevel");
    // Two queued results, such as D3DERR_DEVICELOST and then D3DERR_DEVICENOTRESET, answer the
    // first two calls; the third gets D3D_OK.
    return take(fake->testCooperativeLevel, &fake->testCooperativeLevelCount);
}

static HRESULT WINAPI devReset(IDirect3DDevice9* self, D3DPRESENT_PARAMETERS* parameters) {
    FakeDirect3D* fake = fakeOf(self);
    record(self, "Reset");
    return take(fake->reset, &fake->resetCount);
}

static HRESULT WINAPI devPresent(IDirect3DDevice9* self, const RECT* source, const RECT* destination, HWND window,
                                 const RGNDATA* dirty) {
    record(self, "Present");
    // Not a queue: the same result is returned on each call until the test changes it.
    return fakeOf(self)->present;
}

static HRESULT WINAPI devGetDepthStencilSurface(IDirect3DDevice9* self, IDirect3DSurface9** surface) {
    FakeAll* all = allOf(self);
    if (!all->fake.createParameters.EnableAutoDepthStencil) {
        *surface = NULL;
        return D3DERR_NOTFOUND;
    }
    *surface = (IDirect3DSurface9*)newObject(&all->fake, &all->surfaceTable);
    return D3D_OK;
}

static HRESULT WINAPI devGetBackBuffer(IDirect3DDevice9* self, UINT chain, UINT index, D3DBACKBUFFER_TYPE type,
                                       IDirect3DSurface9** surface) {
    FakeAll* all = allOf(self);
    *surface = (IDirect3DSurface9*)newObject(&all->fake, &all->surfaceTable);
    return D3D_OK;
}

static HRESULT WINAPI devGetDeviceCaps(IDirect3DDevice9* self, D3DCAPS9* caps) {
    memset(caps, 0, sizeof *caps);
    caps->MaxAnisotropy = fakeOf(self)->maxAnisotropy;
    return D3D_OK;
}

static HRESULT WINAPI devSetRenderState(IDirect3DDevice9* self, D3DRENDERSTATETYPE state, DWORD value) {
    // States are logged as numbers, so turning off D3DRS_ZENABLE reads "SetRenderState(7,0)".
    record(self, "SetRenderState(%d,%lu)", (int)state, (unsigned long)value);
    return D3D_OK;
}

static HRESULT WINAPI devSetSamplerState(IDirect3DDevice9* self, DWORD sampler, D3DSAMPLERSTATETYPE state,
                                         DWORD value) {
    record(self, "SetSamplerState(%lu,%d,%lu)", (unsigned long)sampler, (int)state, (unsigned long)value);
    return D3D_OK;
}

static HRESULT WINAPI devSetTexture(IDirect3DDevice9* self, DWORD sampler, IDirect3DBaseTexture9* texture) {
    // Logs whether a texture was bound, not its address, which keeps the line the same from run to
    // run.
    record(self, "SetTexture(%lu,%s)", (unsigned long)sampler, texture ? "texture" : "null");
    return D3D_OK;
}

static HRESULT WINAPI devSetStreamSource(IDirect3DDevice9* self, UINT stream, IDirect3DVertexBuffer9* buffer,
                                         UINT offset, UINT stride) {
    record(self, "SetStreamSource(%u,%s)", stream, buffer ? "buffer" : "null");
    return D3D_OK;
}

static HRESULT WINAPI devSetIndices(IDirect3DDevice9* self, IDirect3DIndexBuffer9* buffer) {
    record(self, "SetIndices(%s)", buffer ? "buffer" : "null");
    return D3D_OK;
}

static HRESULT WINAPI devSetRenderTarget(IDirect3DDevice9* self, DWORD index, IDirect3DSurface9* surface) {
    record(self, "SetRenderTarget(%lu,%s)", (unsigned long)index, surface ? "surface" : "null");
    return fakeOf(self)->setRenderTarget;
}

static HRESULT WINAPI devSetDepthStencilSurface(IDirect3DDevice9* self, IDirect3DSurface9* surface) {
    record(self, "SetDepthStencilSurface(%s)", surface ? "surface" : "null");
    return D3D_OK;
}

static HRESULT WINAPI devClear(IDirect3DDevice9* self, DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color,
                               float z, DWORD stencil) {
    // Flags are decimal and the colour is eight hex digits: flags 3 with opaque black gives
    // "Clear(3,ff000000)".
    record(self, "Clear(%lu,%08lx)", (unsigned long)flags, (unsigned long)color);
    return D3D_OK;
}

static HRESULT WINAPI devCreateVertexBuffer(IDirect3DDevice9* self, UINT size, DWORD usage, DWORD fvf, D3DPOOL pool,
                                            IDirect3DVertexBuffer9** buffer, HANDLE* shared) {
    FakeAll* all = allOf(self);
    record(self, "CreateVertexBuffer(%u,%lu,%d)", size, (unsigned long)usage, (int)pool);
    *buffer = (IDirect3DVertexBuffer9*)newObject(&all->fake, &all->bufferTable);
    return D3D_OK;
}

/* IDirect3DVertexBuffer9 */

static char lockTarget[1 << 16];

// All buffers share lockTarget and keep no contents of their own, so offset plus size must stay
// within its 65536 bytes. The log names a flag only when it is the whole value; a combination
// prints as 0.
static HRESULT WINAPI bufferLock(IDirect3DVertexBuffer9* self, UINT offset, UINT size, void** data, DWORD flags) {
    record(self, "Lock(%u,%u,%s)", offset, size,
         flags == D3DLOCK_DISCARD ? "DISCARD" : flags == D3DLOCK_NOOVERWRITE ? "NOOVERWRITE" : "0");
    *data = lockTarget + offset;
    return D3D_OK;
}

static HRESULT WINAPI bufferUnlock(IDirect3DVertexBuffer9* self) {
    record(self, "Unlock");
    return D3D_OK;
}

FakeDirect3D* fakeCreate(void) {
    // Zeroed memory is what makes the queues empty, the results D3D_OK and the log an empty
    // string. Table entries not set below stay null, so a method that the tested code starts to
    // call needs an entry here first.
    FakeAll* all = (FakeAll*)calloc(1, sizeof(FakeAll));
    // The cast lets one function that takes void* serve the differently typed slots of all four
    // tables.
    all->d3dTable.AddRef = (void*)addRef;
    all->d3dTable.Release = (void*)releaseShared;
    all->d3dTable.GetAdapterModeCount = d3dGetAdapterModeCount;
    all->d3dTable.EnumAdapterModes = d3dEnumAdapterModes;
    all->d3dTable.CheckDeviceFormat = d3dCheckDeviceFormat;
    all->d3dTable.GetDeviceCaps = d3dGetDeviceCaps;
    all->d3dTable.CreateDevice = d3dCreateDevice;

    all->deviceTable.AddRef = (void*)addRef;
    all->deviceTable.Release = (void*)releaseShared;
    all->deviceTable.TestCooperativeLevel = devTestCooperativeLevel;
    all->deviceTable.Reset = devReset;
    all->deviceTable.Present = devPresent;
    all->deviceTable.GetDepthStencilSurface = devGetDepthStencilSurface;
    all->deviceTable.GetBackBuffer = devGetBackBuffer;
    all->deviceTable.GetDeviceCaps = devGetDeviceCaps;
    all->deviceTable.SetRenderState = devSetRenderState;
    all->deviceTable.SetSamplerState = devSetSamplerState;
    all->deviceTable.SetTexture = devSetTexture;
    all->deviceTable.SetStreamSource = devSetStreamSource;
    all->deviceTable.SetIndices = devSetIndices;
    all->deviceTable.SetRenderTarget = devSetRenderTarget;
    all->deviceTable.SetDepthStencilSurface = devSetDepthStencilSurface;
    all->deviceTable.Clear = devClear;
    all->deviceTable.CreateVertexBuffer = devCreateVertexBuffer;

    all->surfaceTable.AddRef = (void*)addRef;
    all->surfaceTable.Release = (void*)releaseOwned;
    all->bufferTable.AddRef = (void*)addRef;
    all->bufferTable.Release = (void*)releaseOwned;
    all->bufferTable.Lock = bufferLock;
    all->bufferTable.Unlock = bufferUnlock;

    // These pointers lead into the same allocation, so a FakeAll must not be copied or moved.
    all->d3d.vtable = &all->d3dTable;
    all->d3d.fake = &all->fake;
    all->device.vtable = &all->deviceTable;
    all->device.fake = &all->fake;
    all->fake.devCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    all->fake.maxAnisotropy = 16;
    return &all->fake;
}

void fakeDestroy(FakeDirect3D* fake) {
    // Also ends the IDirect3D9 and the device. Surfaces and buffers are separate allocations and
    // must be released earlier, since releaseOwned writes to the fake.
    free(fake);
}

IDirect3D9* fakeDirect3D(FakeDirect3D* fake) {
    FakeAll* all = (FakeAll*)fake;
    all->d3d.references++;
    return (IDirect3D9*)&all->d3d;
}

void fakeLog(FakeDirect3D* fake, const char* line) {
    size_t used = strlen(fake->log);
    // Text past the end of the log is cut and the log stays terminated: with 4090 characters used,
    // 6 bytes remain, for five characters and the terminator.
    snprintf(fake->log + used, sizeof fake->log - used, "%s\n", line);
}

void fakeClearLog(FakeDirect3D* fake) {
    // One byte is enough, because fakeLog finds its place with strlen.
    fake->log[0] = 0;
}
