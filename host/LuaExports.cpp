// The executable exports the interpreter's host API, so that native Lua modules loaded
// by scripts bind to the interpreter inside it. Modules built against the 2.0 headers
// check for this version symbol; the 2.0 API is the one offered.
extern "C" __declspec(dllexport) void luaJIT_version_2_0_0_beta9(void) {}
