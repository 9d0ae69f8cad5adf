// The device's creation rules and its lost-device protocol, on a fake of the Direct3D
// interfaces: Wine's device never reports a lost device, so the order of calls is
// checked here and the real reset path in DeviceTest.
#include "FakeDirect3D.h"

#include "support/ExceptionMessage.h"

#include "d3d/Device.h"
#include "d3d/Direct3D.h"
#include "d3d/Format.h"
#include "d3d/SamplerState.h"
#include "d3d/VertexBuffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

using testing_support::messageOf;

namespace {

// Writes its calls into the fake's log.
class LoggingHandler : public d3d::DeviceLostHandler {
public:
    // The handler keeps the raw fake pointer and does not free it, so it must not log after the
    // fixture's TearDown has destroyed the fake.
    LoggingHandler(FakeDirect3D* fake, const char* name) : m_fake(fake), m_name(name) {}
    // The lower-case "reset" keeps this line apart from the fake's own "Reset" entry, because the
    // prefix match in lines() is case-sensitive.
    void onDeviceReset() override { fakeLog(m_fake, ("reset " + m_name).c_str()); }
    void onDeviceLost() override { fakeLog(m_fake, ("lost " + m_name).c_str()); }

private:
    FakeDirect3D* m_fake;
    std::string m_name;
};

// Fixture that gives each test its own fake, with a Direct3D object built on it. GoogleTest
// constructs a new fixture per test, so scripted results and log lines do not carry over. SetUp
// makes no device, which leaves a test free to change the fake's caps or results before creation.
class FakeDeviceTest : public testing::Test {
protected:
    void SetUp() override { direct3D.reset(new d3d::Direct3D(fakeDirect3D(fake))); }
    // The order matters: the device goes before the Direct3D object it was made from, and the fake
    // goes last because both still call into it while they are destroyed.
    void TearDown() override {
        device.reset();
        direct3D.reset();
        fakeDestroy(fake);
    }
    // Replaces the device and then empties the log, so a test sees only the calls made afterwards.
    // The new device is constructed before reset() destroys the old one, and the calls of both
    // steps are wiped. Tests that check the creation calls construct the device directly instead.
    void makeDevice(int flags) {
        device.reset(new d3d::Device(window, 64, 48, 0, flags));
        fakeClearLog(fake);
    }
    // Returns the log lines that start with one of the prefixes, in order.
    std::vector<std::string> lines(std::vector<std::string> prefixes = {}) const {
        std::vector<std::string> out;
        std::istringstream in(fake->log);
        std::string line;
        while (std::getline(in, line)) {
            // With no prefixes the whole log is returned, which lets a test prove that no other
            // call was made.
            bool keep = prefixes.empty();
            for (const std::string& p : prefixes) {
                // Compares only the first p.size() characters, so "Lock" matches
                // "Lock(0,60,NOOVERWRITE)". A line shorter than the prefix compares unequal and is
                // dropped.
                keep = keep || line.compare(0, p.size(), p) == 0;
            }
            if (keep) {
                out.push_back(line);
            }
        }
        return out;
    }

    // The desktop window already exists and belongs to the system, so nothing here creates or
    // destroys it. The full-screen test makes its own window because the device restyles that one.
    HWND window = GetDesktopWindow();
    // Created by the member initialiser, before SetUp needs it, and freed by hand in TearDown.
    FakeDirect3D* fake = fakeCreate();
    std::unique_ptr<d3d::Direct3D> direct3D;
    std::unique_ptr<d3d::Device> device;
};

// Filter for the order of the protocol: lower-case entries come from LoggingHandler, capitalised
// ones from the fake interfaces.
const std::vector<std::string> PROTOCOL = {"lost", "reset", "Present", "TestCooperativeLevel", "Reset"};

} // namespace

TEST_F(FakeDeviceTest, PresentationParametersFollowTheFlags) {
    struct Case {
        int flags;
        BOOL windowed;
        UINT backBuffers;
        UINT interval;
        BOOL autoDepth;
    };
    // Each row sets bit 1 and adds at most one other bit to show its effect: 2 turns the interval
    // from IMMEDIATE to ONE, and 16 turns on the automatic depth buffer.
    const Case cases[] = {
        {1, TRUE, 1, D3DPRESENT_INTERVAL_IMMEDIATE, FALSE},
        {1 | 8, TRUE, 1, D3DPRESENT_INTERVAL_IMMEDIATE, FALSE},  // two back buffers only in full screen
        {1 | 2, TRUE, 1, D3DPRESENT_INTERVAL_ONE, FALSE},
        {1 | 16, TRUE, 1, D3DPRESENT_INTERVAL_IMMEDIATE, TRUE},
    };
    for (const Case& c : cases) {
        makeDevice(c.flags);
        const D3DPRESENT_PARAMETERS& p = fake->createParameters;
        EXPECT_EQ(p.Windowed, c.windowed) << c.flags;
        EXPECT_EQ(p.BackBufferCount, c.backBuffers) << c.flags;
        EXPECT_EQ(p.PresentationInterval, c.interval) << c.flags;
        EXPECT_EQ(p.EnableAutoDepthStencil, c.autoDepth) << c.flags;
        // From here on the expected values are the same for every row. The depth format is filled
        // in even where EnableAutoDepthStencil is FALSE.
        EXPECT_EQ(p.AutoDepthStencilFormat, D3DFMT_D24S8);
        EXPECT_EQ(p.BackBufferFormat, D3DFMT_A8R8G8B8);
        EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_DISCARD);
        EXPECT_EQ(p.BackBufferWidth, 64u);
        EXPECT_EQ(p.BackBufferHeight, 48u);
        EXPECT_EQ(p.hDeviceWindow, nullptr);
    }
}

TEST_F(FakeDeviceTest, FullScreenTakesTwoBackBuffersAndAPopupWindow) {
    // Starts as an ordinary overlapped window, so the popup and topmost styles checked below can
    // only come from the device's constructor.
    HWND popup = CreateWindowExA(0, "STATIC", "full", WS_OVERLAPPEDWINDOW, 0, 0, 64, 48, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    device.reset(new d3d::Device(popup, 64, 48, 0, 8));
    EXPECT_EQ(fake->createParameters.BackBufferCount, 2u);
    EXPECT_FALSE(fake->createParameters.Windowed);
    // Windows adds WS_CLIPSIBLINGS to top-level windows by itself, so that bit is masked out
    // before the exact comparison.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrA(popup, GWL_STYLE)) & ~WS_CLIPSIBLINGS, DWORD(WS_POPUP | WS_VISIBLE));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrA(popup, GWL_EXSTYLE)) & WS_EX_TOPMOST, DWORD(WS_EX_TOPMOST));
    // The device is released while its window still exists; TearDown then finds the pointer
    // already empty.
    device.reset();
    DestroyWindow(popup);
}

TEST_F(FakeDeviceTest, BehaviourFlagsFollowTheAdapterCaps) {
    struct Case {
        DWORD devCaps;
        int flags;
        DWORD behaviour;
    };
    // The rows step down from a pure device to hardware and then software vertex processing as
    // caps disappear. The last row shows that flag 4 adds FPU_PRESERVE without changing the
    // processing mode.
    const Case cases[] = {
        {D3DDEVCAPS_PUREDEVICE | D3DDEVCAPS_HWTRANSFORMANDLIGHT, 1,
         D3DCREATE_PUREDEVICE | D3DCREATE_HARDWARE_VERTEXPROCESSING},
        {D3DDEVCAPS_HWTRANSFORMANDLIGHT, 1, D3DCREATE_HARDWARE_VERTEXPROCESSING},
        {0, 1, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
        {0, 1 | 4, D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE},
    };
    for (const Case& c : cases) {
        // Must be set before makeDevice, since the behaviour flags are chosen while the device is
        // created.
        fake->devCaps = c.devCaps;
        makeDevice(c.flags);
        EXPECT_EQ(fake->behaviourFlags, c.behaviour) << c.devCaps;
    }
}

TEST_F(FakeDeviceTest, CreationSetsTheStartStatesAndAnisotropyOfEverySampler) {
    fake->maxAnisotropy = 12;
    // Constructed directly because makeDevice would clear the very calls this test reads.
    device.reset(new d3d::Device(window, 64, 48, 0, 1));
    const std::vector<std::string> states = lines({"SetRenderState"});
    // Comparing whole vectors fixes the order as well as the values, and fails on any additional
    // render state.
    EXPECT_EQ(states, (std::vector<std::string>{"SetRenderState(7,1)", "SetRenderState(23,4)", "SetRenderState(25,5)",
                                                "SetRenderState(137,0)"}));
    std::vector<std::string> expected;
    for (int s = 0; s < 16; ++s) {
        // The last number is the maxAnisotropy given to the fake above, so sampler 3 must log
        // "SetSamplerState(3,10,12)".
        expected.push_back("SetSamplerState(" + std::to_string(s) + ",10,12)");
    }
    EXPECT_EQ(lines({"SetSamplerState"}), expected);
}

TEST_F(FakeDeviceTest, ALostPresentThenNotResetReleasesAndRecreatesEachHandlerOnce) {
    makeDevice(1);
    LoggingHandler a(fake, "a"), b(fake, "b");
    device->addDeviceLostHandler(&a);
    device->addDeviceLostHandler(&b);
    fake->present = D3DERR_DEVICELOST;
    // A lost device is not an error here: present() returns without throwing, marks the device
    // lost and runs the lost handlers at once.
    device->present(nullptr, nullptr, nullptr);
    EXPECT_TRUE(device->isLost());
    // Scripts the results of successive calls. DEVICELOST makes the first test return false
    // without trying a Reset; DEVICENOTRESET makes the second one reset the device and return
    // true.
    fake->testCooperativeLevel[0] = D3DERR_DEVICELOST;
    fake->testCooperativeLevel[1] = D3DERR_DEVICENOTRESET;
    fake->testCooperativeLevelCount = 2;
    EXPECT_FALSE(device->testCooperativeLevel());
    EXPECT_TRUE(device->testCooperativeLevel());
    EXPECT_FALSE(device->isLost());
    // Each "lost" line appears once although two tests follow the failed Present, so handlers are
    // not told again while the device stays lost. Their "reset" calls come only after Reset has
    // succeeded, in the order of registration.
    EXPECT_EQ(lines(PROTOCOL), (std::vector<std::string>{"Present", "lost a", "lost b", "TestCooperativeLevel",
                                                          "TestCooperativeLevel", "Reset", "reset a", "reset b"}));
    // The lost half unbinds the samplers, the stream and the indices.
    EXPECT_EQ(lines({"SetTexture", "SetStreamSource", "SetIndices"}).size(), 10u);
    // The handlers are locals and die before TearDown destroys the device, so they are taken off
    // its list first; otherwise it would keep dangling pointers.
    device->removeDeviceLostHandler(&a);
    device->removeDeviceLostHandler(&b);
}

TEST_F(FakeDeviceTest, AResetThatFindsTheDeviceLostIsRetriedByTheNextTest) {
    makeDevice(1);
    LoggingHandler a(fake, "a");
    device->addDeviceLostHandler(&a);
    // No Present fails in this test, so testCooperativeLevel() itself discovers the loss and must
    // run the lost handlers before it calls Reset.
    fake->testCooperativeLevel[0] = D3DERR_DEVICENOTRESET;
    fake->testCooperativeLevel[1] = D3DERR_DEVICENOTRESET;
    fake->testCooperativeLevelCount = 2;
    // Only the first Reset is scripted to fail. DEVICELOST from Reset gives false and leaves the
    // device lost, where other failures throw.
    fake->reset[0] = D3DERR_DEVICELOST;
    fake->resetCount = 1;
    EXPECT_FALSE(device->testCooperativeLevel());
    EXPECT_TRUE(device->isLost());
    EXPECT_TRUE(device->testCooperativeLevel());
    // "lost a" is logged once for two Reset attempts: the retry does not release a second time,
    // and "reset a" waits for the attempt that works.
    EXPECT_EQ(lines(PROTOCOL), (std::vector<std::string>{"TestCooperativeLevel", "lost a", "Reset",
                                                          "TestCooperativeLevel", "Reset", "reset a"}));
    device->removeDeviceLostHandler(&a);
}

TEST_F(FakeDeviceTest, UnexpectedResultsThrowWithTheOperationAndTheCodeName) {
    makeDevice(1);
    fake->testCooperativeLevel[0] = D3DERR_NOTAVAILABLE;
    fake->testCooperativeLevelCount = 1;
    // messageOf runs the lambda and yields the text of the exception, so the operation and the
    // symbolic code name are both compared.
    EXPECT_EQ(messageOf([&] { device->testCooperativeLevel(); }),
              "D3DError - TestCooperativeLevel() failed: D3DERR_NOTAVAILABLE");
    fake->testCooperativeLevel[0] = D3DERR_DEVICENOTRESET;
    fake->testCooperativeLevelCount = 1;
    fake->reset[0] = D3DERR_INVALIDCALL;
    fake->resetCount = 1;
    EXPECT_EQ(messageOf([&] { device->testCooperativeLevel(); }), "D3DError - Reset() failed: D3DERR_INVALIDCALL");
    // The device is still lost after the failed Reset, yet present() reaches the fake and reports
    // its result.
    fake->present = D3DERR_INVALIDCALL;
    EXPECT_EQ(messageOf([&] { device->present(nullptr, nullptr, nullptr); }),
              "D3DError - Present() failed: D3DERR_INVALIDCALL");
}

TEST_F(FakeDeviceTest, ClearPacksTheColourAndSkipsAnEmptyMask) {
    makeDevice(1);
    // Four different bytes make a swapped channel visible. The fourth moves to the top, so 11, 22,
    // 33, 44 becomes 44112233, the alpha, red, green, blue order of a D3DCOLOR.
    const engine::Color color(0x11, 0x22, 0x33, 0x44);
    // Mask 8 counts as empty too, because only the bits 1, 2 and 4 are passed on.
    for (int mask : {0, 8}) {
        device->clear(color, mask);
    }
    EXPECT_TRUE(lines({"Clear"}).empty());
    device->clear(color, 1);
    // The mask is 14 here and 6 in the log: bit 8 is dropped and the rest still clears.
    device->clear(color, 2 | 4 | 8);
    EXPECT_EQ(lines({"Clear"}), (std::vector<std::string>{"Clear(1,44112233)", "Clear(6,44112233)"}));
}

TEST_F(FakeDeviceTest, NoDepthBufferBindsTheDevicesOwnSurfaceOrNone) {
    makeDevice(1);
    device->setDepthBuffer(nullptr);
    makeDevice(1 | 16);
    device->setDepthBuffer(nullptr);
    EXPECT_EQ(lines({"SetDepthStencilSurface"}), (std::vector<std::string>{"SetDepthStencilSurface(surface)"}));
}

TEST_F(FakeDeviceTest, ASurfaceTakenForABindingIsReleasedWhenTheBindingFails) {
    makeDevice(1);
    // Counted after creation, so surfaces the device already holds are part of the baseline and
    // only a reference leaked by the call below would change it.
    const int before = fake->liveSurfaces;
    fake->setRenderTarget = D3DERR_INVALIDCALL;
    EXPECT_EQ(messageOf([&] { device->setBackBufferRenderTarget(1); }),
              "D3DError - SetRenderTarget failed: D3DERR_INVALIDCALL");
    EXPECT_EQ(fake->liveSurfaces, before);
}

TEST_F(FakeDeviceTest, AFailedCreationLeavesNoCurrentDevice) {
    fake->createDevice = D3DERR_NOTAVAILABLE;
    // A constructor that throws never gets its destructor run, so the failed device cannot rely on
    // that to unregister itself as the current instance.
    EXPECT_EQ(messageOf([&] { d3d::Device failing(window, 64, 48, 0, 1); }),
              "D3DError - CreateDevice failed: D3DERR_NOTAVAILABLE");
    EXPECT_EQ(d3d::Device::getInstance(), nullptr);
}

TEST_F(FakeDeviceTest, HandlersAreRemovedFirstMatchFirstKeepingTheOrder) {
    makeDevice(1);
    LoggingHandler a(fake, "a"), b(fake, "b");
    device->addDeviceLostHandler(&a);
    device->addDeviceLostHandler(&b);
    // The same handler may be registered twice. From a, b, a the first removal takes the front
    // entry and leaves b, a; each further removal takes one entry, and false means none was left.
    device->addDeviceLostHandler(&a);
    EXPECT_TRUE(device->removeDeviceLostHandler(&a));
    const core::Array<d3d::DeviceLostHandler*>& list = device->getDeviceLostHandlers();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0], &b);
    EXPECT_EQ(list[1], &a);
    EXPECT_TRUE(device->removeDeviceLostHandler(&a));
    EXPECT_FALSE(device->removeDeviceLostHandler(&a));
    EXPECT_TRUE(device->removeDeviceLostHandler(&b));
}

TEST_F(FakeDeviceTest, DisplayModesAreDistinctResolutionsInOrder) {
    // The list is unsorted and holds 800x600 at two refresh rates, which must merge into one
    // entry. 1024x768 follows the failing mode, so a failure is skipped and does not end the
    // enumeration. 800x480 before 800x600 shows height as the second sort key.
    const D3DDISPLAYMODE modes[] = {
        {800, 600, 60, D3DFMT_X8R8G8B8}, {640, 480, 60, D3DFMT_X8R8G8B8}, {800, 600, 75, D3DFMT_X8R8G8B8},
        {0, 0, 0, D3DFMT_X8R8G8B8},  // a mode the adapter fails to enumerate
        {1024, 768, 60, D3DFMT_X8R8G8B8}, {800, 480, 60, D3DFMT_X8R8G8B8},
    };
    fake->modeCount = 6;
    memcpy(fake->modes, modes, sizeof modes);
    core::Array<engine::Resolution> out;
    direct3D->enumerateDisplayModes(out);
    std::vector<std::pair<int, int>> got;
    for (const engine::Resolution& r : out) {
        got.emplace_back(r.width, r.height);
    }
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{640, 480}, {800, 480}, {800, 600}, {1024, 768}}));
}

TEST_F(FakeDeviceTest, TheAppendRingNeverOverwritesUntilItRestartsWithADiscard) {
    makeDevice(1);
    d3d::VertexBuffer ring(100, d3d::VertexBuffer::FLAG_DYNAMIC);
    // A dynamic buffer registers itself for lost-device calls, as it has to be recreated around a
    // reset.
    EXPECT_EQ(device->getDeviceLostHandlers().size(), 1);
    struct Step {
        int bytes;
        bool returned;
        int offset;
        const char* lock;
    };
    // The append position runs 0, 60, 100. One more byte would end at 101, beyond the 100
    // available, so the ring restarts at 0 with DISCARD and stands at 1. The refused 101 bytes
    // leave it there, and 1 + 99 fits exactly.
    const Step steps[] = {
        {60, true, 0, "Lock(0,60,NOOVERWRITE)"},
        {40, true, 60, "Lock(60,40,NOOVERWRITE)"},  // exactly the remaining bytes
        {1, true, 0, "Lock(0,1,DISCARD)"},
        {101, false, 0, nullptr},                   // larger than the buffer: nothing changes
        {99, true, 1, "Lock(1,99,NOOVERWRITE)"},
    };
    for (const Step& s : steps) {
        fakeClearLog(fake);
        void* data = ring.lockAppend(s.bytes);
        EXPECT_EQ(data != nullptr, s.returned) << s.bytes;
        // A refused append must not touch Direct3D at all, and with nothing locked there is no
        // unlock to make.
        if (!data) {
            EXPECT_TRUE(lines({"Lock"}).empty());
            continue;
        }
        EXPECT_EQ(ring.getLockOffset(), s.offset) << s.bytes;
        EXPECT_EQ(lines({"Lock"}), std::vector<std::string>{s.lock});
        ring.unlock();
    }
    // A reset recreates the buffer; the ring goes on where it was.
    EXPECT_TRUE(device->reset());
    fakeClearLog(fake);
    ring.lockAppend(1);
    // The last step left the position at 100, so one byte does not fit and forces the restart. Had
    // the reset rewound the ring, this would be a NOOVERWRITE lock at 0, like the very first step.
    EXPECT_EQ(lines({"Lock"}), std::vector<std::string>{"Lock(0,1,DISCARD)"});
    ring.unlock();
}

TEST_F(FakeDeviceTest, StaticBuffersAreManagedAndNotRegistered) {
    makeDevice(1);
    d3d::VertexBuffer buffer(32, 0);
    // Direct3D restores managed resources itself after a reset, so this buffer needs no place in
    // the handler list.
    EXPECT_EQ(buffer.getPool(), D3DPOOL_MANAGED);
    EXPECT_EQ(device->getDeviceLostHandlers().size(), 0);
    EXPECT_EQ(lines({"CreateVertexBuffer"}),
              std::vector<std::string>{"CreateVertexBuffer(32," + std::to_string(D3DUSAGE_WRITEONLY) + ",1)"});
}

TEST_F(FakeDeviceTest, SamplerStatesFollowTheFilterAndAddressTables) {
    makeDevice(1);
    struct Case {
        int filter;
        int address;
        bool sRGB;
        std::vector<std::string> calls;
    };
    // The first number in each call is the sampler index given to apply(). Address 1 yields the
    // value 3 for states 1, 2 and 3 with either filter 4 or 6, so the address modes do not depend
    // on the filter. Address 7 sets none of those three, and filter 5 is the one that also sets
    // state 10.
    const Case cases[] = {
        {0, 0, false, {"SetTexture(2,null)", "SetSamplerState(2,11,0)", "SetSamplerState(2,6,1)",
                       "SetSamplerState(2,5,1)", "SetSamplerState(2,7,0)", "SetSamplerState(2,1,1)",
                       "SetSamplerState(2,2,1)", "SetSamplerState(2,3,1)"}},
        {4, 1, true, {"SetTexture(2,null)", "SetSamplerState(2,11,1)", "SetSamplerState(2,6,2)",
                      "SetSamplerState(2,5,2)", "SetSamplerState(2,7,2)", "SetSamplerState(2,1,3)",
                      "SetSamplerState(2,2,3)", "SetSamplerState(2,3,3)"}},
        {5, 7, false, {"SetTexture(2,null)", "SetSamplerState(2,11,0)", "SetSamplerState(2,6,3)",
                       "SetSamplerState(2,5,2)", "SetSamplerState(2,7,2)", "SetSamplerState(2,10,8)"}},
        // An unknown filter binds the texture and sets sRGB and the address modes only.
        {6, 1, false, {"SetTexture(2,null)", "SetSamplerState(2,11,0)", "SetSamplerState(2,1,3)",
                       "SetSamplerState(2,2,3)", "SetSamplerState(2,3,3)"}},
    };
    for (const Case& c : cases) {
        fakeClearLog(fake);
        d3d::SamplerState{nullptr, c.filter, c.address, c.sRGB}.apply(2);
        // The unfiltered log is compared, so both the order of the calls and the absence of others
        // are checked.
        EXPECT_EQ(lines(), c.calls) << "filter " << c.filter;
    }
}

TEST_F(FakeDeviceTest, TheFirstSupportedRenderTargetFormatIsChosen) {
    // D3DFMT_UNKNOWN ends the list and is not itself a candidate. The order is the order of
    // preference.
    const D3DFORMAT list[] = {D3DFMT_G16R16, D3DFMT_G16R16F, D3DFMT_A16B16G16R16F, D3DFMT_UNKNOWN};
    fake->supportedFormat = D3DFMT_G16R16;
    EXPECT_EQ(d3d::chooseRenderTargetFormat(list, D3DUSAGE_RENDERTARGET), D3DFMT_G16R16);
    EXPECT_EQ(lines({"CheckDeviceFormat"}).size(), 1u);  // the others are never asked about
    // The fake now accepts only the last candidate, so the search has to go past two refusals to
    // find it.
    fake->supportedFormat = D3DFMT_A16B16G16R16F;
    EXPECT_EQ(d3d::chooseRenderTargetFormat(list, D3DUSAGE_RENDERTARGET), D3DFMT_A16B16G16R16F);
    // A format outside the list makes every candidate fail. The message then names them all, with
    // "or" before the last; the single-entry list below gets neither comma nor "or".
    fake->supportedFormat = D3DFMT_DXT1;
    EXPECT_EQ(messageOf([&] { d3d::chooseRenderTargetFormat(list, D3DUSAGE_RENDERTARGET); }),
              "No suitable render target format was found (D3DFMT_G16R16, D3DFMT_G16R16F or "
              "D3DFMT_A16B16G16R16F required)");
    const D3DFORMAT one[] = {D3DFMT_R32F, D3DFMT_UNKNOWN};
    EXPECT_EQ(messageOf([&] { d3d::chooseRenderTargetFormat(one, D3DUSAGE_RENDERTARGET); }),
              "No suitable render target format was found (D3DFMT_R32F required)");
}

TEST(FormatNames, NameTheDirect3DIdentifiers) {
    // The key is an int so that 12345, which is no D3DFORMAT value, can sit beside the real ones
    // and reach the fallback text.
    const std::pair<int, const char*> cases[] = {
        {D3DFMT_UNKNOWN, "D3DFMT_UNKNOWN"}, {D3DFMT_A16B16G16R16F, "D3DFMT_A16B16G16R16F"},
        {D3DFMT_DXT5, "D3DFMT_DXT5"},       {D3DFMT_D24S8, "D3DFMT_D24S8"},
        {D3DFMT_INDEX32, "D3DFMT_INDEX32"}, {D3DFMT_V8U8, "D3DFMT_V8U8"},
        {D3DFMT_YUY2, "D3DFMT_YUY2"},       {D3DFMT_VERTEXDATA, "D3DFMT_VERTEXDATA"},
        {12345, "<unknown d3d format>"},
    };
    for (const auto& c : cases) {
        // Compares the characters; EXPECT_EQ on two char pointers would compare addresses.
        EXPECT_STREQ(d3d::getFormatName(c.first), c.second);
    }
}
