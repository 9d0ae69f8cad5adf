#include "host/Application.h"
#include "host/LuaBoundary.h"
#include "host/LuaBox.h"
#include "host/LuaObject.h"
#include "host/ScriptRun.h"
#include "support/LuaTestState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <stdexcept>
#include <string>
#include <utility>

using testing_support::LuaTestState;

namespace {

int destroyed = 0;

struct TestStream {
    virtual ~TestStream() { ++destroyed; }
    int value = 7;
};
struct TestFileStream : TestStream {};
struct TestImage {
    ~TestImage() { ++destroyed; }
    int width = 64;
};

} // namespace

ZORVA_SCRIPT_CLASS(TestStream, "TestStream", releaseCounted<TestStream>)
ZORVA_SCRIPT_CLASS(TestFileStream, "TestFileStream", releaseCounted<TestStream>)
ZORVA_SCRIPT_CLASS(TestImage, "TestImage", releaseOwned<TestImage>)
// Handles of a class whose disposal has a cleanup of its own (over TestStream objects).
struct TestScene : TestStream {};
ZORVA_SCRIPT_CLASS(TestScene, "TestScene", releaseCounted<TestStream>)

namespace {

int streamCreate(lua_State* L) {
    pushCounted(L, new TestStream);
    return 1;
}
int fileStreamCreate(lua_State* L) {
    pushCounted(L, new TestFileStream);
    return 1;
}
int streamGetValue(lua_State* L) {
    lua_pushinteger(L, checkInstance<TestStream>(L, 1)->value);
    return 1;
}
int streamSetValue(lua_State* L) {
    TestStream* stream = checkInstance<TestStream>(L, 1);
    stream->value = static_cast<int>(luaL_checkinteger(L, 2));
    return 0;
}
int streamName(lua_State* L) {
    checkInstance<TestStream>(L, 1);
    lua_pushstring(L, "stream");
    return 1;
}
int fileStreamName(lua_State* L) {
    checkInstance<TestFileStream>(L, 1);
    lua_pushstring(L, "file stream");
    return 1;
}
int imageCreate(lua_State* L) {
    pushObject(L, new TestImage);
    return 1;
}
int imageGetWidth(lua_State* L) {
    lua_pushinteger(L, checkInstance<TestImage>(L, 1)->width);
    return 1;
}
int streamSame(lua_State* L) {
    pushExistingOrNew(L, checkInstance<TestStream>(L, 1));
    return 1;
}

// The object that stream:hold last took out of its handle.
TestStream* held = nullptr;

// stream:hold(f [, raise]): takes the object out of its handle, runs f as a binding runs
// script code (a metamethod, the scripts' vec, a finalizer at an allocation), then reads
// the object again. Returns how many objects were destroyed while f ran and the value
// read; raises after f when raise is true.
int streamHold(lua_State* L) {
    TestStream* stream = checkInstance<TestStream>(L, 1);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    const bool raise = lua_toboolean(L, 3) != 0;
    held = stream;
    const int before = destroyed;
    lua_pushvalue(L, 2);
    lua_call(L, 0, 0);
    lua_pushinteger(L, destroyed - before);
    lua_pushinteger(L, stream->value);
    if (raise) {
        return luaL_error(L, "raised after the call");
    }
    return 2;
}

// Pushes a new handle for the held object: one that does not own it, or one that takes
// a count of its own.
int aliasOfHeld(lua_State* L) {
    pushHandle(L, "TestStream", held, nullptr);
    return 1;
}
int ownerOfHeld(lua_State* L) {
    pushCounted(L, held);
    return 1;
}

// How many cleanups ran, and how many objects were destroyed when the last one ran.
int cleanups = 0;
int destroyedAtCleanup = -1;

// The cleanup of TestScene handles, whose objects would take others with them.
void countCleanup(lua_State*, void*) {
    ++cleanups;
    destroyedAtCleanup = destroyed;
}

int sceneCreate(lua_State* L) {
    pushCounted(L, new TestScene);
    return 1;
}

// A value with a destructor, as bindings keep in boxes.
struct Boxed {
    ~Boxed() { ++destroyed; }
    int value = 3;
};

int boxed(lua_State* L) {
    pushNativeBox<Boxed>(L);
    return 1;
}

// boxedCall(f): keeps a box while it runs f, as a binding keeps its scratch box while it
// runs script code; returns how many objects were destroyed while f ran.
int boxedCall(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    pushNativeBox<Boxed>(L);
    const int before = destroyed;
    lua_pushvalue(L, 1);
    lua_call(L, 0, 0);
    lua_pushinteger(L, destroyed - before);
    return 1;
}

int destroyedNow(lua_State* L) {
    lua_pushinteger(L, destroyed);
    return 1;
}

// A native module's userdata of a handle's size whose words are no pointers at all,
// with the table given as its metatable, if any.
int makeForeignUserdata(lua_State* L) {
    memset(lua_newuserdata(L, sizeof(ScriptHandle)), 0x5A, sizeof(ScriptHandle));
    if (lua_istable(L, 1)) {
        lua_pushvalue(L, 1);
        lua_setmetatable(L, -2);
    }
    return 1;
}

const EnumEntry blendModes[] = {{"Translucent", 0}, {"Additive", 1}, {nullptr, 0}};

int blendValue(lua_State* L) {
    lua_pushinteger(L, checkEnum(blendModes, 1, L));
    return 1;
}

const luaL_Reg streamMethods[] = {{"create", streamCreate}, {"getValue", streamGetValue},
                                  {"setValue", streamSetValue}, {"name", streamName},
                                  {"same", streamSame},         {"hold", streamHold},
                                  {nullptr, nullptr}};
const char* const streamProperties[] = {"Value", nullptr};
const luaL_Reg fileStreamMethods[] = {{"create", fileStreamCreate}, {"name", fileStreamName}, {nullptr, nullptr}};
const luaL_Reg imageMethods[] = {{"create", imageCreate}, {"getWidth", imageGetWidth}, {nullptr, nullptr}};
const luaL_Reg sceneMethods[] = {{"create", sceneCreate}, {nullptr, nullptr}};
const char* const imageProperties[] = {"Width", nullptr};

class ObjectModel : public testing::Test {
protected:
    void SetUp() override {
        destroyed = 0;
        registerClass("TestStream", lua.L, ROOT_CLASS_KEY, streamMethods, streamProperties);
        registerClass("TestFileStream", lua.L, "TestStream", fileStreamMethods, nullptr);
        registerClass("TestImage", lua.L, ROOT_CLASS_KEY, imageMethods, imageProperties);
        registerClass("TestScene", lua.L, "TestStream", sceneMethods, nullptr, countCleanup);
        lua_register(lua.L, "blendValue", blendValue);
        lua_register(lua.L, "foreign", makeForeignUserdata);
        lua_register(lua.L, "aliasOfHeld", aliasOfHeld);
        lua_register(lua.L, "ownerOfHeld", ownerOfHeld);
        lua_register(lua.L, "boxed", boxed);
        lua_register(lua.L, "boxedCall", boxedCall);
        lua_register(lua.L, "destroyedNow", destroyedNow);
        cleanups = 0;
        destroyedAtCleanup = -1;
    }
    LuaTestState lua;
};

} // namespace

TEST_F(ObjectModel, ToStringDisposeAndDisposedCalls) {
    ASSERT_EQ(lua.run("s = TestStream.create()"), "ok");
    EXPECT_TRUE(std::regex_match(lua.eval("s"), std::regex("TestStream: 0x[0-9a-f]{8,16}")));
    EXPECT_EQ(lua.eval("s:isDisposed()"), "false");
    EXPECT_EQ(lua.run("s:dispose()"), "ok");
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(lua.eval("s"), "TestStream: 0x00000000");
    EXPECT_EQ(lua.eval("s:isDisposed()"), "true");
    // The interpreter words the argument error of a method's self its own way.
    EXPECT_EQ(lua.run("s:getValue()"), "test:1: calling 'getValue' on bad self (object disposed)");
    EXPECT_EQ(lua.run("TestStream.getValue(s)"), "test:1: bad argument #1 to 'getValue' (object disposed)");
    EXPECT_EQ(lua.run("s:dispose()"), "ok");  // twice is harmless
    lua.collect();
    EXPECT_EQ(destroyed, 1);  // and the collector does not release it again
}

TEST_F(ObjectModel, DerivedHandlesPassAsTheirBase) {
    ASSERT_EQ(lua.run("f = TestFileStream.create() i = TestImage.create()"), "ok");
    EXPECT_EQ(lua.eval("TestStream.getValue(f)"), "7");
    EXPECT_EQ(lua.eval("f.type"), "nil");  // fields that are not methods stay hidden
    const std::string error = lua.run("TestStream.getValue(i)");
    EXPECT_NE(error.find("TestStream expected, got userdata"), std::string::npos) << error;
    EXPECT_NE(lua.run("TestStream.getValue(42)").find("TestStream expected, got number"), std::string::npos);
    EXPECT_EQ(lua.run("TestStream.dispose(42)"), "test:1: not a valid object");
    EXPECT_EQ(lua.run("TestStream.dispose(io.stdout)"), "test:1: not a valid object");
}

TEST_F(ObjectModel, ScriptsCannotRewireTheTypeChecks) {
    ASSERT_EQ(lua.run("i = TestImage.create() TestImage.baseclass = TestStream"), "ok");
    EXPECT_NE(lua.run("TestStream.getValue(i)").find("TestStream expected"), std::string::npos);
}

TEST_F(ObjectModel, OwnMethodsReplaceInheritedOnesAndInheritanceIsACopy) {
    ASSERT_EQ(lua.run("f = TestFileStream.create() s = TestStream.create()"), "ok");
    EXPECT_EQ(lua.eval("f:name()"), "file stream");
    EXPECT_EQ(lua.eval("s:name()"), "stream");
    ASSERT_EQ(lua.run("TestStream.later = function() return 'late' end"), "ok");
    EXPECT_EQ(lua.eval("s:later()"), "late");
    EXPECT_EQ(lua.eval("rawget(TestFileStream, 'later')"), "nil");
    EXPECT_EQ(lua.eval("TestFileStream.baseclass == TestStream"), "true");
    EXPECT_EQ(lua.eval("TestStream.baseclass.type"), ROOT_CLASS_KEY);
}

TEST_F(ObjectModel, Properties) {
    ASSERT_EQ(lua.run("i = TestImage.create() f = TestFileStream.create()"), "ok");
    EXPECT_EQ(lua.eval("i.Width"), "64");
    EXPECT_EQ(lua.eval("i.nothing"), "nil");
    EXPECT_EQ(lua.run("i.Width = 3"),
              "test:1: bad argument #1 to '__newindex' (internal error: property accessor not found)");
    EXPECT_EQ(lua.run("i.foo = 3"), "test:1: attempt to set invalid property 'foo'");
    // Properties are inherited: the derived class reaches the base's accessors.
    EXPECT_EQ(lua.run("f.Value = 12"), "ok");
    EXPECT_EQ(lua.eval("f.Value"), "12");
    EXPECT_EQ(lua.eval("f:getValue()"), "12");
    EXPECT_EQ(lua.eval("TestFileStream.properties.Value"), "true");
}

TEST_F(ObjectModel, OwnedAndCountedReleases) {
    ASSERT_EQ(lua.run("i = TestImage.create() s = TestStream.create() i = nil s = nil"), "ok");
    lua.collect();
    EXPECT_EQ(destroyed, 2);
    // A counted object that native code also holds survives its handle.
    TestStream* kept = new TestStream;
    core::Ref<TestStream> native(kept);
    pushCounted(lua.L, kept);
    lua_setglobal(lua.L, "k");
    EXPECT_EQ(lua.run("k:dispose()"), "ok");
    EXPECT_EQ(destroyed, 2);
    native.release();
    EXPECT_EQ(destroyed, 3);
}

TEST_F(ObjectModel, ExistingHandlesAreReturnedAgain) {
    ASSERT_EQ(lua.run("s = TestStream.create()"), "ok");
    EXPECT_EQ(lua.eval("rawequal(s:same(), s)"), "true");
}

TEST_F(ObjectModel, CollectingAnOldHandleLeavesTheNewerHandlesEntry) {
    TestStream* object = new TestStream;
    pushCounted(lua.L, object);  // the older handle: dropped at once
    lua_pop(lua.L, 1);
    pushCounted(lua.L, object);  // a newer handle takes over the object map's entry
    lua_setglobal(lua.L, "newer");
    lua.collect();
    lua.collect();
    EXPECT_EQ(destroyed, 0);
    ASSERT_TRUE(pushExistingHandle(lua.L, object));
    lua_getglobal(lua.L, "newer");
    EXPECT_TRUE(lua_rawequal(lua.L, -1, -2));
    lua_pop(lua.L, 2);
}

TEST_F(ObjectModel, AHandleThatDoesNotOwnItsObjectGoesWithTheOwnerThatLetsGo) {
    TestStream* object = new TestStream;
    pushCounted(lua.L, object);
    lua_setglobal(lua.L, "owner");
    // A handle without a release function takes over the object map's entry, as a handle
    // made while the owner waits for the collector would.
    pushHandle(lua.L, "TestStream", object, nullptr);
    lua_setglobal(lua.L, "alias");
    ASSERT_EQ(lua.run("owner:dispose()"), "ok");
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(lua.eval("alias:isDisposed()"), "true");
    EXPECT_FALSE(pushExistingHandle(lua.L, object));

    // A handle that does not own leaves an owning one alone.
    TestStream* kept = new TestStream;
    pushHandle(lua.L, "TestStream", kept, nullptr);
    lua_setglobal(lua.L, "lent");
    pushCounted(lua.L, kept);
    lua_setglobal(lua.L, "holder");
    ASSERT_EQ(lua.run("lent:dispose()"), "ok");
    EXPECT_EQ(lua.eval("holder:getValue()"), "7");
    EXPECT_TRUE(pushExistingHandle(lua.L, kept));
    lua_pop(lua.L, 1);
}

TEST_F(ObjectModel, OnlyHandlesPassTheChecksWhateverTheirMetatable) {
    ASSERT_EQ(lua.run("s = TestStream.create() debug.setmetatable(io.stdout, TestStream) "
                      "for k in pairs(debug.getregistry()['zorva.object_map']) do key = k end"),
              "ok");
    for (const char* value : {"io.stdout", "key"}) {
        EXPECT_NE(lua.run(std::string("TestStream.getValue(") + value + ")").find("TestStream expected"),
                  std::string::npos)
            << value;
        EXPECT_EQ(lua.run(std::string("TestStream.dispose(") + value + ")"), "test:1: not a valid object") << value;
    }
    EXPECT_EQ(lua.eval("s:getValue()"), "7");
}

TEST_F(ObjectModel, AnotherModulesUserdataOfAHandlesSizeIsNeverReadAsOne) {
    // Its metatable: none, its module's own, or one made to look like a class (the
    // class's functions and fields copied, the baseclass link too; not its __gc, which
    // the collector would run on it).
    ASSERT_EQ(lua.run("lookalike = {} for k, v in pairs(TestStream) do lookalike[k] = v end lookalike.__gc = nil"),
              "ok");
    const std::string expected = "TestStream expected, got userdata";
    for (const char* metatable : {"nil", "{}", "lookalike", "{baseclass = TestStream}"}) {
        SCOPED_TRACE(metatable);
        ASSERT_EQ(lua.run(std::string("u = foreign(") + metatable + ")"), "ok");
        EXPECT_EQ(lua.run("TestStream.getValue(u)"), "test:1: bad argument #1 to 'getValue' (" + expected + ")");
        EXPECT_EQ(lua.run("TestFileStream.name(u)"),
                  "test:1: bad argument #1 to 'name' (TestFileStream expected, got userdata)");
        for (const char* call : {"TestStream.dispose(u)", "TestStream.isDisposed(u)", "TestStream.__tostring(u)"}) {
            EXPECT_EQ(lua.run(call), "test:1: not a valid object") << call;
        }
    }
    // Through the look-alike's methods and properties, the same errors.
    ASSERT_EQ(lua.run("u = foreign(lookalike)"), "ok");
    const std::pair<const char*, std::string> accesses[] = {
        {"u:getValue()", "test:1: calling 'getValue' on bad self (" + expected + ")"},
        {"local v = u.Value", "bad argument #1 to '?' (" + expected + ")"},  // the accessor is called from C
        {"u.Value = 3", "bad argument #1 to '?' (" + expected + ")"},
        {"tostring(u)", "test:1: not a valid object"},
    };
    for (const auto& access : accesses) {
        EXPECT_EQ(lua.run(access.first), access.second) << access.first;
    }
}

TEST_F(ObjectModel, ClosingTheStateReleasesEverything) {
    ASSERT_EQ(lua.run("a = TestStream.create() b = TestImage.create() c = TestFileStream.create()"), "ok");
    lua.close();
    EXPECT_EQ(destroyed, 3);
}

TEST_F(ObjectModel, Enumerations) {
    EXPECT_EQ(lua.eval("blendValue('Additive')"), "1");
    EXPECT_EQ(lua.eval("blendValue('Translucent')"), "0");
    EXPECT_EQ(lua.run("blendValue('additive')"), "test:1: bad argument #1 to 'blendValue' (invalid enum)");
    EXPECT_STREQ(enumName(blendModes, 1), "Additive");
    EXPECT_STREQ(enumName(blendModes, 5), "???");
}

TEST_F(ObjectModel, DottedNamesGoIntoAnExistingTable) {
    ASSERT_EQ(lua.run("Outer = {}"), "ok");
    registerClass("Outer.Inner", lua.L, ROOT_CLASS_KEY, imageMethods, nullptr);
    EXPECT_EQ(lua.eval("Outer.Inner.type"), "Outer.Inner");
    EXPECT_EQ(lua.eval("Inner"), "nil");
}

TEST_F(ObjectModel, Uint64Values) {
    auto push = [this](uint64_t value) {
        uint32_t* words = static_cast<uint32_t*>(lua_newuserdata(lua.L, 8));
        words[0] = static_cast<uint32_t>(value);
        words[1] = static_cast<uint32_t>(value >> 32);
        luaL_getmetatable(lua.L, UINT64_KEY);
        lua_setmetatable(lua.L, -2);
    };
    push(0x100000000ull);
    lua_setglobal(lua.L, "big");
    push(0xFFFFFFFFull);
    lua_setglobal(lua.L, "small");
    push(0x100000000ull);
    lua_setglobal(lua.L, "big2");
    EXPECT_EQ(lua.eval("small < big"), "true");
    EXPECT_EQ(lua.eval("big <= big2"), "true");
    EXPECT_EQ(lua.eval("big < big2"), "false");
    EXPECT_EQ(lua.eval("big == big2"), "true");
    EXPECT_EQ(lua.eval("small == big"), "false");
    EXPECT_TRUE(std::regex_match(lua.eval("small"), std::regex("uint64: 0x[0-9a-f]{8,16}")));
}

TEST_F(ObjectModel, VectorsComeFromTheScriptsVecFunction) {
    pushVec2(lua.L, 1.5f, -2.0f);
    lua_setglobal(lua.L, "v");
    EXPECT_EQ(lua.eval("v[1] .. ',' .. v[2] .. ',' .. v[3] .. ',' .. v[4]"), "1.5,-2,0,0");
}

namespace {

int throwsCoreException(lua_State* L) {
    catchAndRaise(L, [] { throw core::Exception("engine failure %d", 3); });
    return 0;
}
int throwsStdException(lua_State* L) {
    throw std::runtime_error("escaped by mistake");
}
int raisesLuaError(lua_State* L) {
    return luaL_error(L, "plain lua error");
}

} // namespace

TEST(LuaBoundary, ExceptionsBecomeLuaErrors) {
    LuaTestState lua;
    installNativeCallWrapper(lua.L);
    lua_register(lua.L, "throwsCoreException", throwsCoreException);
    lua_register(lua.L, "throwsStdException", throwsStdException);
    lua_register(lua.L, "raisesLuaError", raisesLuaError);
    EXPECT_EQ(lua.run("throwsCoreException()"), "test:1: engine failure 3");
    EXPECT_EQ(lua.run("throwsStdException()"), "test:1: escaped by mistake");
    EXPECT_EQ(lua.run("raisesLuaError()"), "test:1: plain lua error");
    EXPECT_EQ(lua.eval("select(2, pcall(throwsCoreException))"), "engine failure 3");
    // The state is still sound afterwards.
    EXPECT_EQ(lua.eval("1 + 1"), "2");
}

TEST_F(ObjectModel, AReplacedRegistryEntryGivesAnErrorAndNoCrash) {
    struct Case {
        const char* replaced;
        const char* call;
        const char* error;
    };
    const char* const mapError = "test:1: the object model's object map in the registry is a number, not a table";
    const Case cases[] = {
        {"r['zorva.object_map']", "TestStream.create()", mapError},
        {"r['zorva.object_map']", "s:same()", mapError},
        {"TestStream", "TestStream.create()", "test:1: class TestStream is not registered"},
        {"TestFileStream", "TestFileStream.create()", "test:1: class TestFileStream is not registered"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.replaced) + ", then " + c.call);
        LuaTestState state;
        registerClass("TestStream", state.L, ROOT_CLASS_KEY, streamMethods, streamProperties);
        registerClass("TestFileStream", state.L, "TestStream", fileStreamMethods, nullptr);
        // Scripts reach the whole registry: the table is replaced by a number wherever it
        // is stored, found by its value.
        ASSERT_EQ(state.run("r = debug.getregistry() s = TestStream.create() fs = TestFileStream.create()"), "ok");
        ASSERT_EQ(state.run(std::string("local t = ") + c.replaced +
                            " for k, v in pairs(r) do if rawequal(v, t) then r[k] = 5 end end"),
                  "ok");
        destroyed = 0;
        EXPECT_EQ(state.run(c.call), c.error);
        // A count taken for a handle that could not be made went back, and the handles
        // made before still dispose.
        const int refused = strstr(c.call, ".create()") ? 1 : 0;
        EXPECT_EQ(destroyed, refused);
        EXPECT_EQ(state.run("s:dispose() fs:dispose()"), "ok");
        EXPECT_EQ(destroyed, refused + 2);
    }
}

// A script can store one class's table where another's is kept, under its name or under
// any key that holds it: the classes of handles, and what passes as what, stay as they
// were registered.
TEST_F(ObjectModel, AClassTableStoredInAnotherClassesPlaceChangesNoClass) {
    const char* const swaps[] = {
        "r.TestStream = TestImage",
        "for k, v in pairs(r) do if rawequal(v, TestStream) then r[k] = TestImage end end",
    };
    for (const char* swap : swaps) {
        SCOPED_TRACE(swap);
        LuaTestState state;
        registerClass("TestStream", state.L, ROOT_CLASS_KEY, streamMethods, streamProperties);
        registerClass("TestImage", state.L, ROOT_CLASS_KEY, imageMethods, imageProperties);
        ASSERT_EQ(state.run("r = debug.getregistry() before = TestStream.create()"), "ok");
        ASSERT_EQ(state.run(swap), "ok");
        // A stream made now is a stream, or is refused; it never passes as an image.
        const std::string made = state.run("after = TestStream.create()");
        EXPECT_TRUE(made == "ok" || made == "test:1: class TestStream is not registered") << made;
        for (const char* stream : {"before", "after"}) {
            if (state.eval(stream) == "nil") {
                continue;
            }
            EXPECT_EQ(state.run(std::string("TestImage.getWidth(") + stream + ")"),
                      "test:1: bad argument #1 to 'getWidth' (TestImage expected, got userdata)")
                << stream;
            EXPECT_EQ(state.eval(std::string("TestStream.getValue(") + stream + ")"), "7") << stream;
        }
    }
}

// The disposal of a handle runs its own class's cleanup, whichever class's dispose or
// __gc it is given to.
TEST_F(ObjectModel, EveryClassesDisposeRunsTheCleanupOfTheHandlesOwnClass) {
    const char* const disposals[] = {
        "TestScene.dispose(x)", "x:dispose()", "TestImage.dispose(x)", "TestStream.dispose(x)",
        "TestFileStream.__gc(x)", "TestImage.__gc(x)", "x = nil collectgarbage() collectgarbage()",
    };
    for (const char* disposal : disposals) {
        SCOPED_TRACE(disposal);
        cleanups = 0;
        destroyed = 0;
        ASSERT_EQ(lua.run(std::string("x = TestScene.create() ") + disposal), "ok");
        EXPECT_EQ(cleanups, 1);
        EXPECT_EQ(destroyedAtCleanup, 0);
        EXPECT_EQ(destroyed, 1);
    }
    // Handles of the classes without a cleanup run none.
    cleanups = 0;
    ASSERT_EQ(lua.run("TestScene.dispose(TestStream.create()) TestScene.dispose(TestImage.create())"), "ok");
    EXPECT_EQ(cleanups, 0);
    EXPECT_EQ(destroyed, 3);
}

TEST_F(ObjectModel, ABoxFinalizerDestroysOnlyItsOwnBoxAndOnlyOnce) {
    ASSERT_EQ(lua.run("b = boxed() gc = getmetatable(b).__gc s = TestStream.create()"), "ok");
    for (const char* value : {"nil", "5", "{}", "newproxy()", "s", "io.stdout"}) {
        EXPECT_EQ(lua.run(std::string("gc(") + value + ")"), "test:1: bad argument #1 to 'gc' (not a native box)")
            << value;
    }
    EXPECT_EQ(lua.run("gc(b) gc(b)"), "ok");
    EXPECT_EQ(destroyed, 1);
    lua.collect();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(lua.eval("s:getValue()"), "7");
}

namespace {

// States whose native functions run through the wrapper, as a script run's do.
class NativeCalls : public ObjectModel {
protected:
    void SetUp() override {
        ObjectModel::SetUp();
        installNativeCallWrapper(lua.L);
        ASSERT_EQ(lua.run("s = TestStream.create() other = TestStream.create()"), "ok");
    }
    void TearDown() override { endNativeCalls(lua.L); }
};

} // namespace

TEST_F(NativeCalls, AnObjectDisposedWhileACallHoldsItIsReleasedWhenThatCallReturns) {
    struct Case {
        const char* what;
        const char* inside;
    };
    const Case cases[] = {
        {"disposed", "s:dispose()"},
        {"by a finalizer", "local p = newproxy(true) getmetatable(p).__gc = function() s:dispose() end "
                           "p = nil collectgarbage() collectgarbage()"},
        {"in a call inside", "other:hold(function() s:dispose() end)"},
        {"in an error caught inside", "pcall(function() s:dispose() error('x') end)"},
        {"in a call inside that raised", "pcall(other.hold, other, function() s:dispose() end, true)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(lua.run("s:dispose() s = TestStream.create()"), "ok");
        destroyed = 0;
        ASSERT_EQ(lua.run(std::string("during, value = s:hold(function() ") + c.inside +
                          " disposedInside = s:isDisposed() end)"),
                  "ok");
        EXPECT_EQ(lua.eval("during"), "0");
        EXPECT_EQ(lua.eval("value"), "7");
        EXPECT_EQ(lua.eval("disposedInside"), "true");
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(waitingObjectCount(), 0);
        EXPECT_EQ(lua.run("s:getValue()"), "test:1: calling 'getValue' on bad self (object disposed)");
    }
}

TEST_F(NativeCalls, OutsideACallDisposalIsImmediateAndNothingIsReleasedTwice) {
    ASSERT_EQ(lua.run("s:dispose()"), "ok");
    EXPECT_EQ(destroyed, 1);
    ASSERT_EQ(lua.run("s:dispose() t = TestStream.create() t = nil collectgarbage()"), "ok");
    EXPECT_EQ(destroyed, 2);
    lua.close();
    EXPECT_EQ(destroyed, 3);
}

TEST_F(NativeCalls, AReleaseWaitsOnlyForTheCallsThatHoldItsObject) {
    struct Case {
        const char* inside;  // run inside s:hold, with fresh s and other
        int during;          // objects destroyed while it ran
    };
    const Case cases[] = {
        {"other:dispose()", 1},
        {"local p = newproxy(true) getmetatable(p).__gc = function() other:dispose() end "
         "p = nil collectgarbage() collectgarbage()",
         1},
        {"other:hold(function() other:dispose() end)", 1},
        {"other:hold(function() s:dispose() end)", 0},
        // After an error the release comes with the next native call.
        {"pcall(other.hold, other, function() other:dispose() end, true) destroyedNow()", 1},
        {"coroutine.wrap(function() local t = TestStream.create() t:dispose() end)()", 1},
        {"local t = TestStream.create() t:hold(function() t:dispose() end)", 1},
        {"s:dispose() other:dispose()", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inside);
        ASSERT_EQ(lua.run("s:dispose() other:dispose() s = TestStream.create() other = TestStream.create()"), "ok");
        destroyed = 0;
        ASSERT_EQ(lua.run(std::string("during = s:hold(function() ") + c.inside + " end)"), "ok");
        EXPECT_EQ(lua.eval("during"), std::to_string(c.during));
        EXPECT_EQ(waitingObjectCount(), 0);
    }
}

TEST_F(NativeCalls, ACallThatEndsInAnErrorReleasesAtTheNextNativeCallWhereverItRuns) {
    // The held object goes when the error leaves the call that held it; the release runs
    // at the start of the next native call, however deep on the stack it starts, or when
    // the host says that no call is under way (as it does after each call into Lua).
    const std::string fail = "pcall(s.hold, s, function() s:dispose() end, true) ";
    const char* const afterwards[] = {
        "after = destroyedNow()",
        "table.sort({3, 2, 1}, function(a, b) after = destroyedNow() return a < b end)",
        "coroutine.wrap(function() after = destroyedNow() end)()",
        "coroutine.wrap(function() coroutine.wrap(function() after = destroyedNow() end)() end)()",
        "after = 1",
    };
    for (const char* after : afterwards) {
        SCOPED_TRACE(after);
        ASSERT_EQ(lua.run("s = TestStream.create()"), "ok");
        destroyed = 0;
        ASSERT_EQ(lua.run(fail + after), "ok");
        EXPECT_EQ(lua.eval("after"), "1");
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(waitingObjectCount(), 0);
    }
    // Disposal in a coroutine after a caught error is immediate: nothing of the dead
    // call is left to count as under way.
    ASSERT_EQ(lua.run("s = TestStream.create()"), "ok");
    destroyed = 0;
    ASSERT_EQ(lua.run(fail + "coroutine.wrap(function() local t = TestStream.create() t:dispose() "
                             "  gone = destroyedNow() end)()"),
              "ok");
    EXPECT_EQ(lua.eval("gone"), "2");
}

// A frame whose display function leaves an object waiting for a call that an error ended,
// with no native call after it, releases the object when the frame ends.
TEST_F(NativeCalls, AFrameReleasesWhatWaitsForTheCallsThatErrorsEndedInIt) {
    Application application;
    ASSERT_EQ(lua.run(std::string("debug.getregistry()['") + DISPLAY_FUNCTION_KEY +
                      "'] = function() pcall(s.hold, s, function() s:dispose() end, true) end"),
              "ok");
    lua_getglobal(lua.L, "debug");
    lua_getfield(lua.L, -1, "traceback");
    const int handler = lua_gettop(lua.L);
    destroyed = 0;
    updateFrame(lua.L, handler);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(waitingObjectCount(), 0);
    lua_settop(lua.L, 0);
}

TEST_F(NativeCalls, HandlesMadeWhileTheObjectWaitsAreDisposedWithItUnlessTheyOwnIt) {
    ASSERT_EQ(lua.run("s:hold(function() s:dispose() alias = aliasOfHeld() end)"), "ok");
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(lua.eval("alias:isDisposed()"), "true");

    ASSERT_EQ(lua.run("s = TestStream.create()"), "ok");
    destroyed = 0;
    ASSERT_EQ(lua.run("s:hold(function() s:dispose() owner = ownerOfHeld() end)"), "ok");
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(lua.eval("owner:getValue()"), "7");
    ASSERT_EQ(lua.run("owner:dispose()"), "ok");
    EXPECT_EQ(destroyed, 1);
}

TEST_F(NativeCalls, ACleanupRunsAtTheDisposalAndAgainJustBeforeAReleaseThatWaited) {
    ASSERT_EQ(lua.run("sc = TestScene.create() sc:dispose()"), "ok");
    EXPECT_EQ(cleanups, 1);
    EXPECT_EQ(destroyedAtCleanup, 0);
    EXPECT_EQ(destroyed, 1);

    cleanups = 0;
    destroyed = 0;
    ASSERT_EQ(lua.run("sc = TestScene.create() sc:hold(function() sc:dispose() end)"), "ok");
    EXPECT_EQ(cleanups, 2);
    EXPECT_EQ(destroyedAtCleanup, 0);
    EXPECT_EQ(destroyed, 1);
}

TEST_F(NativeCalls, ABoxInUseOutlivesItsFinalizerCalledByAScript) {
    // A finalizer run inside the call finds the call's box among its stack slots and
    // calls the box's own __gc on it.
    ASSERT_EQ(lua.run("function destroyBoxes() "
                      "  for i = 1, 20 do "
                      "    local name, value = debug.getlocal(3, i) "
                      "    if not name then break end "
                      "    local meta = type(value) == 'userdata' and getmetatable(value) "
                      "    if meta and meta.__gc then found = value refused = not pcall(meta.__gc, value) end "
                      "  end "
                      "end "
                      "during = boxedCall(function() destroyBoxes() end)"),
              "ok");
    EXPECT_EQ(lua.eval("found ~= nil"), "true");
    EXPECT_EQ(lua.eval("refused"), "true");
    EXPECT_EQ(lua.eval("during"), "0");
    // Once the call is over the box is the script's to destroy, and the collector's.
    ASSERT_EQ(lua.run("getmetatable(found).__gc(found)"), "ok");
    EXPECT_EQ(destroyed, 1);
    ASSERT_EQ(lua.run("found = nil collectgarbage() collectgarbage()"), "ok");
    EXPECT_EQ(destroyed, 1);
    // The box of a call that an error ended is in use no longer, before the host says
    // that no call is under way.
    ASSERT_EQ(lua.run("pcall(boxedCall, function() destroyBoxes() error('ended') end) "
                      "refusedInside = refused getmetatable(found).__gc(found)"),
              "ok");
    EXPECT_EQ(lua.eval("refusedInside"), "true");
    EXPECT_EQ(destroyed, 2);
}
