#pragma once

// Counts what a compiled Direct3D 9 shader (2.0 or 3.0 bytecode) uses of its profile's
// limits, read from the bytecode itself: instruction slots (arithmetic and texture apart,
// as pixel shaders 2.0 count them), temporary registers and float constant registers.
// Wine enforces none of these limits; Windows refuses a shader over any of them.

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace d3d_testing {

struct ShaderUsage {
    bool valid = false;      // false: the bytecode could not be read (error says why)
    std::string error;
    bool pixelShader = false;
    int major = 0, minor = 0;
    int arithmeticSlots = 0;
    int textureSlots = 0;    // texld, texldb, texldp, texldl, texldd, texkill
    int temps = 0;           // highest r# read or written, plus one
    int constants = 0;       // highest c# read, defined or (at most) reached relatively, plus one
    int totalSlots() const { return arithmeticSlots + textureSlots; }
};

// The profile limits that Windows checks when a shader is created.
struct ProfileLimits {
    int totalSlots;       // 0: counted as arithmetic and texture apart
    int arithmeticSlots;
    int textureSlots;
    int temps;
    int constants;
};

// Returns the limits of vs_2_0, ps_2_0, vs_3_0 and ps_3_0 (the minimum a 3.0 device has).
inline ProfileLimits limitsOf(bool pixelShader, int major) {
    if (major >= 3) {
        return pixelShader ? ProfileLimits{512, 0, 0, 32, 224} : ProfileLimits{512, 0, 0, 32, 256};
    }
    return pixelShader ? ProfileLimits{0, 64, 32, 12, 32} : ProfileLimits{256, 0, 0, 12, 256};
}

namespace slots_detail {

enum : uint32_t {
    OP_NOP = 0x00, OP_LIT = 0x10, OP_LRP = 0x12, OP_M4x4 = 0x14, OP_M4x3 = 0x15, OP_M3x4 = 0x16,
    OP_M3x3 = 0x17, OP_M3x2 = 0x18, OP_CALL = 0x19, OP_CALLNZ = 0x1a, OP_LOOP = 0x1b, OP_RET = 0x1c,
    OP_ENDLOOP = 0x1d, OP_LABEL = 0x1e, OP_DCL = 0x1f, OP_POW = 0x20, OP_CRS = 0x21, OP_SGN = 0x22,
    OP_ABS = 0x23, OP_NRM = 0x24, OP_SINCOS = 0x25, OP_REP = 0x26, OP_ENDREP = 0x27, OP_IF = 0x28,
    OP_IFC = 0x29, OP_ELSE = 0x2a, OP_ENDIF = 0x2b, OP_BREAK = 0x2c, OP_BREAKC = 0x2d, OP_MOVA = 0x2e,
    OP_DEFB = 0x2f, OP_DEFI = 0x30, OP_TEXKILL = 0x41, OP_TEX = 0x42, OP_EXPP = 0x4e, OP_LOGP = 0x4f,
    OP_CND = 0x50, OP_DEF = 0x51, OP_CMP = 0x58, OP_DP2ADD = 0x5a, OP_DSX = 0x5b, OP_DSY = 0x5c,
    OP_TEXLDD = 0x5d, OP_SETP = 0x5e, OP_TEXLDL = 0x5f, OP_BREAKP = 0x60,
    OP_COMMENT = 0xfffe, OP_END = 0xffff,
};

enum : uint32_t { REG_TEMP = 0, REG_CONST = 2 };

// Returns the slots an instruction takes (-1: not an instruction of these profiles) and
// whether they are texture slots, after the instruction tables of the 2.0 and 3.0
// profiles' assembly reference.
inline int slotsOf(uint32_t opcode, bool* texture) {
    *texture = opcode == OP_TEX || opcode == OP_TEXKILL || opcode == OP_TEXLDD || opcode == OP_TEXLDL;
    if (opcode <= 0x0f || opcode == 0x11 || opcode == 0x13 || opcode == OP_ABS || opcode == OP_RET ||
        opcode == OP_ELSE || opcode == OP_ENDIF || opcode == OP_BREAK || opcode == OP_MOVA ||
        opcode == OP_TEXKILL || opcode == OP_TEX || opcode == OP_EXPP || opcode == OP_LOGP || opcode == OP_CND ||
        opcode == OP_CMP || opcode == OP_SETP) {
        return 1;  // nop to log, dst, frc, abs and the like
    }
    switch (opcode) {
    case OP_DCL: case OP_DEF: case OP_DEFB: case OP_DEFI: case OP_LABEL:
        return 0;
    case OP_LRP: case OP_M3x2: case OP_CALL: case OP_ENDLOOP: case OP_CRS: case OP_ENDREP:
    case OP_DP2ADD: case OP_DSX: case OP_DSY: case OP_TEXLDL:
        return 2;
    case OP_LIT: case OP_M4x3: case OP_M3x3: case OP_CALLNZ: case OP_LOOP: case OP_POW: case OP_SGN:
    case OP_NRM: case OP_REP: case OP_IF: case OP_IFC: case OP_BREAKC: case OP_TEXLDD: case OP_BREAKP:
        return 3;
    case OP_M4x4: case OP_M3x4:
        return 4;
    case OP_SINCOS:
        return 8;
    default:
        return -1;
    }
}

// Returns the registers a matrix instruction reads from its second source (1 for others).
inline int matrixRows(uint32_t opcode) {
    switch (opcode) {
    case OP_M4x4: case OP_M3x4: return 4;
    case OP_M4x3: case OP_M3x3: return 3;
    case OP_M3x2: return 2;
    default: return 1;
    }
}

} // namespace slots_detail

// Reads a shader's bytecode of size bytes.
inline ShaderUsage countShaderUsage(const void* code, size_t size) {
    using namespace slots_detail;
    ShaderUsage usage;
    const size_t count = size / 4;
    std::vector<uint32_t> tokens(count);
    memcpy(tokens.data(), code, count * 4);
    if (count < 2) {
        usage.error = "too short";
        return usage;
    }
    const uint32_t version = tokens[0];
    usage.pixelShader = (version >> 16) == 0xffff;
    usage.major = (version >> 8) & 0xff;
    usage.minor = version & 0xff;
    if (!usage.pixelShader && (version >> 16) != 0xfffe) {
        usage.error = "not a shader version token";
        return usage;
    }
    if (usage.major < 2) {
        usage.error = "1.x bytecode";
        return usage;
    }
    size_t i = 1;
    while (i < count) {
        const uint32_t token = tokens[i];
        const uint32_t opcode = token & 0xffff;
        if (opcode == OP_END) {
            usage.valid = true;
            return usage;
        }
        if (opcode == OP_COMMENT) {
            i += 1 + ((token >> 16) & 0x7fff);
            continue;
        }
        const size_t length = (token >> 24) & 0x0f;
        if (i + 1 + length > count) {
            usage.error = "an instruction runs past the end";
            return usage;
        }
        bool texture = false;
        const int slots = slotsOf(opcode, &texture);
        if (slots < 0) {
            usage.error = "unknown opcode " + std::to_string(opcode);
            return usage;
        }
        (texture ? usage.textureSlots : usage.arithmeticSlots) += slots;
        // The registers: dcl's first parameter and the values of def, defi and defb are
        // not registers.
        size_t first = i + 1, last = i + 1 + length;
        if (opcode == OP_DCL) {
            first = i + 2;
        } else if (opcode == OP_DEF || opcode == OP_DEFI || opcode == OP_DEFB) {
            last = i + 2;
        }
        int operand = 0;
        for (size_t p = first; p < last; ++p, ++operand) {
            const uint32_t param = tokens[p];
            const uint32_t type = ((param >> 28) & 7) | ((param >> 8) & 0x18);
            const int index = param & 0x7ff;
            const int reach = operand == 2 ? matrixRows(opcode) : 1;  // matrix rows from the second source
            if (type == REG_TEMP) {
                usage.temps = std::max(usage.temps, index + reach);
            } else if (type == REG_CONST) {
                usage.constants = std::max(usage.constants, index + reach);
            }
            if (param & (1u << 13)) {
                ++p;  // the address register token of a relative address
            }
        }
        i += 1 + length;
    }
    usage.error = "no end token";
    return usage;
}

// Returns "" when the usage is within the limits of its profile, else what exceeds them.
// registerCount is the float registers the constant table declares (arrays addressed
// relatively reach all of theirs).
inline std::string profileExcess(const ShaderUsage& usage, int registerCount) {
    if (!usage.valid) {
        return "unreadable bytecode: " + usage.error;
    }
    const ProfileLimits limits = limitsOf(usage.pixelShader, usage.major);
    std::string excess;
    auto check = [&](const char* what, int used, int limit) {
        if (limit > 0 && used > limit) {
            excess += std::string(excess.empty() ? "" : ", ") + what + " " + std::to_string(used) + " of " +
                      std::to_string(limit);
        }
    };
    check("instruction slots", usage.totalSlots(), limits.totalSlots);
    check("arithmetic slots", usage.arithmeticSlots, limits.arithmeticSlots);
    check("texture slots", usage.textureSlots, limits.textureSlots);
    check("temporary registers", usage.temps, limits.temps);
    check("constant registers", std::max(usage.constants, registerCount), limits.constants);
    return excess;
}

} // namespace d3d_testing
