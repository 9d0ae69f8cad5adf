// Compile time of the shader table (the kinds of shaders the deferred renderer ships),
// through the compiled-shader cache: every shader compiled afresh against every shader
// loaded from its valid cache file, in one run. Prints the milliseconds per shader of
// both and their ratio. Run with scripts/bench.sh.
#include "d3d/ShaderTable.h"

#include "d3d/Device.h"
#include "d3d/Direct3D.h"
#include "d3d/Shader.h"

#include "core/src/Clock.h"
#include "core/src/Exception.h"
#include "core/src/HostFiles.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

const int ROUNDS = 5;

// Writes each table entry's two programs as files in a temporary folder.
std::string writeSources() {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    std::string folder = std::string(base) + "zorva-shader-bench";
    CreateDirectoryA(folder.c_str(), nullptr);
    for (int i = 0; i < d3d_testing::SHADER_TABLE_SIZE; ++i) {
        for (int kind = 0; kind < 2; ++kind) {
            const std::string name = folder + "/s" + std::to_string(i) + (kind ? "_ps" : "_vs") + ".hlsl";
            const char* text = kind ? d3d_testing::SHADER_TABLE[i].pixel : d3d_testing::SHADER_TABLE[i].vertex;
            FILE* file = fopen(name.c_str(), "wb");
            fputs(text, file);
            fclose(file);
        }
    }
    return folder;
}

// Compiles every program once; when fresh, first gives each source a new date so that
// its cache file is stale. Returns the seconds taken.
double compileAll(const std::string& folder, bool fresh, core::FileTime date) {
    const int64_t start = core::getPerformanceCounter();
    for (int i = 0; i < d3d_testing::SHADER_TABLE_SIZE; ++i) {
        for (int kind = 0; kind < 2; ++kind) {
            const std::string name = folder + "/s" + std::to_string(i) + (kind ? "_ps" : "_vs") + ".hlsl";
            if (fresh) {
                core::setFileDate(name.c_str(), date);
            }
            ID3DXBuffer* code = nullptr;
            ID3DXConstantTable* table = nullptr;
            d3d::compileShaderFile(name.c_str(), "main", kind ? "ps_3_0" : "vs_3_0", D3DXSHADER_PACKMATRIX_ROWMAJOR,
                                   nullptr, nullptr, &code, &table);
            code->Release();
            table->Release();
        }
    }
    return core::ticksToSeconds(core::getPerformanceCounter() - start);
}

} // namespace

int main() {
    HWND window = CreateWindowExA(0, "STATIC", "bench", WS_OVERLAPPEDWINDOW, 0, 0, 64, 48, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    try {
        d3d::Direct3D direct3D;
        d3d::Device device(window, 64, 48, 0, d3d::Device::FLAG_WINDOWED | d3d::Device::FLAG_FPU_PRESERVE);
        const std::string folder = writeSources();
        const int shaders = 2 * d3d_testing::SHADER_TABLE_SIZE;
        double compiled = 0, cached = 0;
        core::FileTime date = 131907744000000000ull;
        for (int round = 0; round < ROUNDS; ++round) {
            date += 10000000ull;
            compiled += compileAll(folder, true, date);
            cached += compileAll(folder, false, date);
        }
        const double perCompile = compiled / (ROUNDS * shaders) * 1000.0;
        const double perCached = cached / (ROUNDS * shaders) * 1000.0;
        printf("%d shaders, %d rounds\n", shaders, ROUNDS);
        printf("compiled:  %8.3f ms per shader\n", perCompile);
        printf("cache hit: %8.3f ms per shader\n", perCached);
        printf("compile/cache time ratio: %.1f\n", perCompile / perCached);
    } catch (const core::Exception&) {
        fprintf(stderr, "shader_compile_bench: %s\n", core::Exception::getMessage());
        return 1;
    }
    DestroyWindow(window);
    return 0;
}
