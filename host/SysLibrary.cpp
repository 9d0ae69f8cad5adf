#include "SysLibrary.h"

#include "Application.h"
#include "HostClasses.h"
#include "LuaBoundary.h"
#include "ScriptNumbers.h"
#include "ScriptRun.h"

#include "bindings/Conversions.h"

#include "core/src/Cipher.h"
#include "core/src/Clock.h"
#include "core/src/Compression.h"
#include "core/src/FileDialog.h"
#include "core/src/HashMap.h"
#include "core/src/HostFiles.h"
#include "core/src/System.h"

#include <windows.h>
#include <shellapi.h>

#include <clocale>
#include <cstdio>
#include <cstring>

namespace {

const EnumEntry workAreaQuery[] = {{"work_area", 0}, {nullptr, 0}};
const EnumEntry systemFolders[] = {{"documents", 0}, {nullptr, 0}};
const EnumEntry locales[] = {{"default", 0}, {"user", 1}, {nullptr, 0}};
const EnumEntry messageBoxButtons[] = {{"ok", core::MESSAGE_BOX_OK},
                                       {"ok_cancel", core::MESSAGE_BOX_OK_CANCEL},
                                       {"yes_no", core::MESSAGE_BOX_YES_NO},
                                       {"yes_no_cancel", core::MESSAGE_BOX_YES_NO_CANCEL},
                                       {"retry_cancel", core::MESSAGE_BOX_RETRY_CANCEL},
                                       {nullptr, 0}};
const EnumEntry ciphers[] = {{"arc4-drop768", 0}, {nullptr, 0}};

// The answers of each message-box type, by the box's result (1, 2, 3).
const char* const messageBoxAnswers[][3] = {
    {"ok", "ok", "ok"},       {"ok", "cancel", "cancel"},      {"yes", "no", "no"},
    {"yes", "no", "cancel"},  {"retry", "cancel", "cancel"},
};

Application& application() {
    return *theApplication;
}

// The globals that replace the interpreter's own.

int hostPrint(lua_State* L) {
    const int n = lua_gettop(L);
    checkScriptStack(L);
    lua_getglobal(L, "tostring");
    const int tostring = n + 1;
    luaL_Buffer buffer;
    luaL_buffinit(L, &buffer);
    for (int i = 1; i <= n; ++i) {
        // The separator goes in before the value is pushed: adding to a full buffer
        // pushes its text, which must not land above a value waiting to be added.
        if (i > 1) {
            luaL_addchar(&buffer, '\t');
        }
        lua_pushvalue(L, tostring);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        if (!lua_isstring(L, -1)) {
            return luaL_error(L, "'tostring' must return a string to 'print'");
        }
        luaL_addvalue(&buffer);
    }
    luaL_addchar(&buffer, '\n');
    luaL_pushresult(&buffer);
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    fwrite(text, 1, length, stdout);
    fflush(stdout);
    return 0;
}

// The loading half of dofile: returns the file's chunk; or false and the text of an
// argument error, which dofile raises at its caller's line; or nil and the reason the
// file cannot be had, which dofile raises as it stands.
int loadForDofile(lua_State* L) {
    if (!lua_isstring(L, 1)) {
        lua_pushboolean(L, 0);
        lua_pushfstring(L, "bad argument #1 to 'dofile' (string expected, got %s)", luaL_typename(L, 1));
        return 2;
    }
    if (pushFileNameError(L, 1)) {
        lua_pushfstring(L, "bad argument #1 to 'dofile' (%s)", lua_tostring(L, -1));
        lua_pushboolean(L, 0);
        lua_insert(L, -2);
        return 2;
    }
    if (loadScript(lua_tostring(L, 1), L) != 0) {
        lua_pushnil(L);
        lua_insert(L, -2);
        return 2;
    }
    return 1;
}

// dofile runs the chunk from script code, not from a native function, as a plain call of
// the file's chunk would: a file that runs itself again meets the interpreter's own limit,
// which ends in "stack overflow", rather than the host's limit on native calls nested on
// the C stack.
const char DOFILE_MAKER[] = "local load = ...\n"
                            "local function results(...) return ... end\n"
                            "return function(name)\n"
                            "  local chunk, message = load(name)\n"
                            "  if not chunk then error(message, chunk == false and 2 or 0) end\n"
                            "  return results(chunk())\n"
                            "end";

int hostLoadfile(lua_State* L) {
    const char* path = checkFileName(L, 1);
    if (loadScript(path, L) != 0) {
        lua_pushnil(L);
        lua_insert(L, -2);
        return 2;
    }
    return 1;
}

int rawBytesToFloat(lua_State* L) {
    unsigned char bytes[4];
    if (lua_gettop(L) == 4) {
        for (int i = 0; i < 4; ++i) {
            bytes[i] = static_cast<unsigned char>(toLow32Bits(luaL_checknumber(L, i + 1)) & 0xFF);
        }
    } else {
        size_t length = 0;
        const char* text = luaL_checklstring(L, 1, &length);
        if (length != 4) {
            return luaL_error(L, "invalid number of bytes");
        }
        memcpy(bytes, text, 4);
    }
    const uint32_t word = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    float value;
    memcpy(&value, &word, sizeof value);
    lua_pushnumber(L, value);
    return 1;
}

// The sys table.

int sysLoadProject(lua_State* L) {
    const char* path = checkFileName(L, 1);
    application().setProjectPath(path);
    application().args.clear();
    application().restart = true;
    return 0;
}

int sysGetProjectFolder(lua_State* L) {
    lua_pushstring(L, application().projectFolder.c_str());
    return 1;
}

// Raises the error of a restart argument whose key (at -2) or value (at -1) is refused,
// naming the key where it has a text and the refused one's type: a table of settings
// passed on whole leaves its author no other way to find the pair.
int refuseRestartArgument(lua_State* L, bool keyRefused) {
    if (!keyRefused) {
        return luaL_error(L, "invalid arg value for key \"%s\": %s, not a string or a number", lua_tostring(L, -2),
                          luaL_typename(L, -1));
    }
    // A number or a boolean key is written as it reads; another kind has no text.
    const int keyType = lua_type(L, -2);
    lua_pushvalue(L, -2);
    const char* key = keyType == LUA_TNUMBER    ? lua_tostring(L, -1)
                      : keyType == LUA_TBOOLEAN ? (lua_toboolean(L, -1) ? "true" : "false")
                                                : nullptr;
    return luaL_error(L, "invalid arg key%s%s: %s, not a string", key ? " " : "", key ? key : "",
                      lua_typename(L, keyType));
}

int sysRestart(lua_State* L) {
    if (!lua_isnoneornil(L, 1)) {
        if (!lua_istable(L, 1)) {
            return luaL_error(L, "invalid args");
        }
        // Check every pair before anything changes, so a bad table leaves the map as it was.
        lua_pushnil(L);
        while (lua_next(L, 1)) {
            if (lua_type(L, -2) != LUA_TSTRING) {
                return refuseRestartArgument(L, true);
            }
            if (!lua_isstring(L, -1)) {
                return refuseRestartArgument(L, false);
            }
            lua_pop(L, 1);
        }
        application().args.clear();
        lua_pushnil(L);
        while (lua_next(L, 1)) {
            const char* key = lua_tostring(L, -2);
            const char* value = lua_tostring(L, -1);
            catchAndRaise(L, [&] { application().args.insert(core::String(key), core::String(value)); });
            lua_pop(L, 1);
        }
    }
    application().restart = true;
    return 0;
}

int sysResume(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, RESUME_FUNCTION_KEY);
    if (!lua_isnil(L, -1)) {
        lua_setfield(L, LUA_REGISTRYINDEX, DISPLAY_FUNCTION_KEY);
        lua_pushnil(L);
        lua_setfield(L, LUA_REGISTRYINDEX, RESUME_FUNCTION_KEY);
    }
    return 0;
}

int sysArgs(lua_State* L) {
    lua_newtable(L);
    for (auto it = application().args.begin(); !it.atEnd(); ++it) {
        lua_pushstring(L, it.key().c_str());
        lua_pushstring(L, it.value().c_str());
        lua_rawset(L, -3);
    }
    return 1;
}

int sysRootDirectory(lua_State* L) {
    lua_pushstring(L, application().rootDirectory.c_str());
    return 1;
}

int sysPlatform(lua_State* L) {
    lua_pushstring(L, "win32");
    return 1;
}

int sysSetCompanyName(lua_State* L) {
    // Both names become folders of the documents path and the error log's.
    application().companyName = checkFileName(L, 1);
    return 0;
}

int sysSetApplicationName(lua_State* L) {
    application().applicationName = checkFileName(L, 1);
    return 0;
}

int sysGetSystemFolder(lua_State* L) {
    checkEnum(systemFolders, 1, L);
    char path[1024];
    catchAndRaise(L, [&] {
        const core::String folder = core::getDocumentsFolder() + "/" + application().companyName + "/" +
                                    application().applicationName;
        core::createPath(folder.c_str());
        snprintf(path, sizeof path, "%s", folder.c_str());
    });
    lua_pushstring(L, path);
    return 1;
}

int sysGetDesktopDisplayMode(lua_State* L) {
    int width = 0, height = 0;
    core::getDesktopSize(width, height);
    lua_pushinteger(L, width);
    lua_pushinteger(L, height);
    return 2;
}

int sysSystemParametersInfo(lua_State* L) {
    checkEnum(workAreaQuery, 1, L);
    RECT area;
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0)) {
        return luaL_error(L, "SystemParametersInfo failed");
    }
    lua_pushinteger(L, area.left);
    lua_pushinteger(L, area.top);
    lua_pushinteger(L, area.right);
    lua_pushinteger(L, area.bottom);
    return 4;
}

int sysSetLocale(lua_State* L) {
    if (checkEnum(locales, 1, L) == 0) {
        setlocale(LC_ALL, "C");
        return 0;
    }
    char language[128] = "", country[128] = "", codePage[16] = "";
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SENGLANGUAGE, language, sizeof language);
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SENGCOUNTRY, country, sizeof country);
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, codePage, sizeof codePage);
    char name[300];
    snprintf(name, sizeof name, "%s%s%s%s%s", language, *country ? "_" : "", country, *codePage ? "." : "",
             codePage);
    // Numbers keep the point: the engine's files and Lua's own number conversions read
    // and write them through the runtime, and a decimal comma would break both.
    if (setlocale(LC_ALL, name)) {
        setlocale(LC_NUMERIC, "C");
    }
    return 0;
}

int sysClock(lua_State* L) {
    double seconds = 0;
    catchAndRaise(L, [&] { seconds = core::ticksToSeconds(core::getPerformanceCounter()); });
    lua_pushnumber(L, seconds);
    return 1;
}

int sysTime(lua_State* L) {
    lua_pushnumber(L, frameTime);
    return 1;
}

int sysDeltaTime(lua_State* L) {
    lua_pushnumber(L, deltaTime);
    return 1;
}

int sysSleep(lua_State* L) {
    core::sleep(checkInt32(L, 1));
    return 0;
}

int sysSetMaxFrameRate(lua_State* L) {
    // Kept within the int range, so that a huge cap does not wrap to a tiny one.
    const int64_t cap = checkClampedInteger(L, 1);
    application().maxFrameRate = cap < 0 ? 0 : cap > 1000000 ? 1000000 : static_cast<int>(cap);
    return 0;
}

int sysMessageBox(lua_State* L) {
    const char* title = checkWindowText(L, 1);
    const char* text = checkWindowText(L, 2);
    const int type = lua_isnoneornil(L, 3) ? core::MESSAGE_BOX_OK : checkEnum(messageBoxButtons, 3, L);
    const int answer = core::messageBox(title, text, type);
    lua_pushstring(L, messageBoxAnswers[type][(answer >= 1 && answer <= 3 ? answer : 3) - 1]);
    return 1;
}

// Returns the owner window of a dialog from the "parent" option (stack: unchanged). Read
// after the other options: their metamethods run script code, which may dispose the Frame.
const core::Window* dialogOwner(lua_State* L) {
    lua_getfield(L, 1, "parent");
    const core::Window* owner = lua_isnil(L, -1) ? nullptr : &checkInstance<Frame>(L, lua_gettop(L))->window;
    lua_pop(L, 1);
    return owner;
}

// Returns a string option of the table at index 1. The value stays on the stack (a
// number converted to text is held only there) until the function returns.
const char* stringOption(lua_State* L, const char* name, const char* fallback) {
    lua_getfield(L, 1, name);
    return lua_isnil(L, -1) ? fallback : luaL_checkstring(L, -1);
}

// Reads a string option that names a file or folder as stringOption does, refusing one
// with a NUL byte, which would cut the name short.
const char* fileNameOption(lua_State* L, const char* name, const char* fallback) {
    const char* value = stringOption(L, name, fallback);
    if (!lua_isnil(L, -1) && pushFileNameError(L, -1)) {
        luaL_argerror(L, 1, lua_pushfstring(L, "option %s: %s", name, lua_tostring(L, -1)));
    }
    return value;
}

// Pushes a chosen path, or nothing when none was chosen; returns the result count.
int pushChosenPath(lua_State* L, const char* path) {
    if (!*path) {
        return 0;
    }
    lua_pushstring(L, path);
    return 1;
}

int sysFileDialog(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    // The options are read through their metamethods, which run script code.
    checkScriptStack(L);
    const char* type = stringOption(L, "type", "open");
    const bool save = strcmp(type, "save") == 0;
    if (!save && strcmp(type, "open") != 0) {
        return luaL_error(L, "invalid dialog type");
    }
    const char* title = stringOption(L, "title", save ? "Save File As" : "Open File");
    checkWindowTextOption(L, "title");
    const char* description = stringOption(L, "description", "");
    const char* extension = stringOption(L, "extension", "*.*");
    // The filter is built as "*." + extension: the default "all files" is "*" there.
    if (strcmp(extension, "*.*") == 0) {
        extension = "*";
    }
    const char* initialDirectory = fileNameOption(L, "initialDir", "");
    const char* initialName = fileNameOption(L, "initialName", "");
    const core::Window* owner = dialogOwner(L);
    char path[1024] = "";
    catchAndRaise(L, [&] {
        const core::String chosen =
            core::fileDialog(owner, save, title, description, extension, initialDirectory, initialName);
        snprintf(path, sizeof path, "%s", chosen.c_str());
    });
    return pushChosenPath(L, path);
}

int sysBrowseFolderDialog(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    checkScriptStack(L);
    const char* title = stringOption(L, "title", "Select Folder");
    checkWindowTextOption(L, "title");
    const core::Window* owner = dialogOwner(L);
    char path[1024] = "";
    catchAndRaise(L, [&] {
        const core::String chosen = core::browseFolderDialog(owner, title);
        snprintf(path, sizeof path, "%s", chosen.c_str());
    });
    return pushChosenPath(L, path);
}

int sysOpenURL(lua_State* L) {
    ShellExecuteA(nullptr, "open", checkFileName(L, 1), nullptr, nullptr, SW_SHOWNORMAL);
    return 0;
}

int sysGetMemoryStatus(lua_State* L) {
    MEMORYSTATUSEX status = {};
    status.dwLength = sizeof status;
    GlobalMemoryStatusEx(&status);
    lua_createtable(L, 0, 4);
    const struct {
        const char* name;
        DWORDLONG value;
    } fields[] = {{"AvailablePhysical", status.ullAvailPhys},
                  {"AvailableVirtual", status.ullAvailVirtual},
                  {"TotalPhysical", status.ullTotalPhys},
                  {"TotalVirtual", status.ullTotalVirtual}};
    for (const auto& field : fields) {
        lua_pushnumber(L, static_cast<lua_Number>(field.value));
        lua_setfield(L, -2, field.name);
    }
    return 1;
}

int sysExit(lua_State* L) {
    application().quit = true;
    return 0;
}

// Input state of the main Frame; without one nothing is held.
int sysKeyDown(lua_State* L) {
    const int code = keyNameToCode(luaL_checkstring(L, 1)) & (Frame::KEY_COUNT - 1);
    lua_pushboolean(L, theMainFrame && theMainFrame->keyDown[code]);
    return 1;
}

int sysKeyPressed(lua_State* L) {
    const int code = keyNameToCode(luaL_checkstring(L, 1)) & (Frame::KEY_COUNT - 1);
    lua_pushboolean(L, theMainFrame && theMainFrame->keyPressed[code]);
    return 1;
}

int sysGetKeyName(lua_State* L) {
    // A code beyond the range of an int names no key, as any other unknown code.
    const int64_t code = checkClampedInteger(L, 1);
    const char* name = code >= INT32_MIN && code <= INT32_MAX ? keyCodeToName(static_cast<int>(code)) : nullptr;
    if (name) {
        lua_pushstring(L, name);
    } else {
        lua_pushnil(L);
    }
    return 1;
}

// Buttons other than 0 to 2 are never held.
int sysMouseDown(lua_State* L) {
    const int64_t button = checkClampedInteger(L, 1);
    lua_pushboolean(L, theMainFrame && button >= 0 && button < 3 && theMainFrame->buttonDown[button]);
    return 1;
}

int sysMousePressed(lua_State* L) {
    const int64_t button = checkClampedInteger(L, 1);
    lua_pushboolean(L, theMainFrame && button >= 0 && button < 3 && theMainFrame->buttonPressed[button]);
    return 1;
}

int sysMousePos(lua_State* L) {
    lua_pushinteger(L, theMainFrame ? theMainFrame->mouseX : 0);
    lua_pushinteger(L, theMainFrame ? theMainFrame->mouseY : 0);
    return 2;
}

int sysDisplayFunc(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_getfield(L, LUA_REGISTRYINDEX, DISPLAY_FUNCTION_KEY);
    lua_pushvalue(L, 1);
    lua_setfield(L, LUA_REGISTRYINDEX, DISPLAY_FUNCTION_KEY);
    lua_pushnil(L);
    lua_setfield(L, LUA_REGISTRYINDEX, RESUME_FUNCTION_KEY);
    return 1;
}

int sysCompress(lua_State* L) {
    size_t length = 0;
    const char* data = luaL_checklstring(L, 1, &length);
    unsigned char* result = nullptr;
    int resultLength = 0;
    catchAndRaise(L, [&] { result = core::compress(data, static_cast<int>(length), resultLength); });
    lua_pushlstring(L, reinterpret_cast<const char*>(result), static_cast<size_t>(resultLength));
    delete[] result;
    return 1;
}

int sysUncompress(lua_State* L) {
    size_t length = 0;
    const char* data = luaL_checklstring(L, 1, &length);
    unsigned char* result = nullptr;
    int resultLength = 0;
    catchAndRaise(L, [&] { result = core::uncompress(data, static_cast<int>(length), resultLength); });
    // Copied into Lua, then freed before anything else can raise.
    lua_pushlstring(L, reinterpret_cast<const char*>(result), static_cast<size_t>(resultLength));
    delete[] result;
    return 1;
}

int cipher(lua_State* L) {
    size_t length = 0, keyLength = 0;
    const char* data = luaL_checklstring(L, 1, &length);
    const char* key = luaL_checklstring(L, 2, &keyLength);
    if (!lua_isnoneornil(L, 3)) {
        checkEnum(ciphers, 3, L);
    }
    if (keyLength == 0) {
        return luaL_argerror(L, 2, "empty key");
    }
    // The result is built in a Lua buffer, so no native allocation outlives a raise.
    char* out = static_cast<char*>(lua_newuserdata(L, length > 0 ? length : 1));
    core::encrypt(data, out, static_cast<int>(length), key, static_cast<int>(keyLength));
    lua_pushlstring(L, out, length);
    return 1;
}

int sysFnv32(lua_State* L) {
    size_t length = 0;
    const char* data = luaL_checklstring(L, 1, &length);
    lua_pushnumber(L, static_cast<lua_Number>(core::fnv1a(data, length)));
    return 1;
}

int sysSetClipboard(lua_State* L) {
    core::setClipboardText(luaL_checkstring(L, 1));
    return 0;
}

int sysGetClipboard(lua_State* L) {
    char* text = nullptr;
    catchAndRaise(L, [&] {
        const core::String clipboard = core::getClipboardText();
        text = new char[clipboard.length() + 1];
        memcpy(text, clipboard.c_str(), static_cast<size_t>(clipboard.length()) + 1);
    });
    lua_pushstring(L, text);
    delete[] text;
    return 1;
}

int sysCreateGuid(lua_State* L) {
    char text[64] = "";
    catchAndRaise(L, [&] {
        const core::String guid = core::createGuid();
        // The system's form is braced; scripts get the bare groups.
        snprintf(text, sizeof text, "%s", guid.c_str() + (guid.startsWith("{") ? 1 : 0));
        const size_t n = strlen(text);
        if (n > 0 && text[n - 1] == '}') {
            text[n - 1] = 0;
        }
    });
    lua_pushstring(L, text);
    return 1;
}

const luaL_Reg sysFunctions[] = {
    {"loadProject", sysLoadProject},
    {"getProjectFolder", sysGetProjectFolder},
    {"restart", sysRestart},
    {"resume", sysResume},
    {"args", sysArgs},
    {"rootDirectory", sysRootDirectory},
    {"platform", sysPlatform},
    {"setCompanyName", sysSetCompanyName},
    {"setApplicationName", sysSetApplicationName},
    {"getSystemFolder", sysGetSystemFolder},
    {"getDesktopDisplayMode", sysGetDesktopDisplayMode},
    {"systemParametersInfo", sysSystemParametersInfo},
    {"setLocale", sysSetLocale},
    {"clock", sysClock},
    {"time", sysTime},
    {"deltaTime", sysDeltaTime},
    {"sleep", sysSleep},
    {"setMaxFrameRate", sysSetMaxFrameRate},
    {"messageBox", sysMessageBox},
    {"fileDialog", sysFileDialog},
    {"browseFolderDialog", sysBrowseFolderDialog},
    {"openURL", sysOpenURL},
    {"getMemoryStatus", sysGetMemoryStatus},
    {"exit", sysExit},
    {"keyDown", sysKeyDown},
    {"keyPressed", sysKeyPressed},
    {"getKeyName", sysGetKeyName},
    {"mouseDown", sysMouseDown},
    {"mousePressed", sysMousePressed},
    {"mousePos", sysMousePos},
    {"displayFunc", sysDisplayFunc},
    {"compress", sysCompress},
    {"uncompress", sysUncompress},
    {"encrypt", cipher},
    {"decrypt", cipher},
    {"fnv32", sysFnv32},
    {"setClipboard", sysSetClipboard},
    {"getClipboard", sysGetClipboard},
    {"createGuid", sysCreateGuid},
    {nullptr, nullptr},
};

} // namespace

void registerSysLibrary(lua_State* L) {
    runStartTicks = core::getPerformanceCounter();
    // The clock of the run starts now: before its first frame the project script must
    // not see the previous run's times.
    frameTime = 0.0;
    deltaTime = 0.0;
    lua_register(L, "print", hostPrint);
    if (luaL_loadbuffer(L, DOFILE_MAKER, sizeof DOFILE_MAKER - 1, "=dofile") != 0) {
        lua_error(L);
    }
    lua_pushcfunction(L, loadForDofile);
    lua_call(L, 1, 1);
    lua_setglobal(L, "dofile");
    lua_register(L, "loadfile", hostLoadfile);
    lua_register(L, "raw_bytes_to_float", rawBytesToFloat);
    luaL_register(L, "sys", sysFunctions);
    lua_pop(L, 1);
}
