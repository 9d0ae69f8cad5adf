#pragma once

#include "core/src/Exception.h"

namespace d3d {

// The base of every error of the Direct3D layer.
class Exception : public core::Exception {
public:
    Exception() {}
};

// Thrown when "D3D9.DLL" cannot be loaded.
class Exception_Direct3DNotFound : public Exception {
public:
    Exception_Direct3DNotFound();
};

// Thrown when the library lacks Direct3DCreate9.
class Exception_Direct3DInvalid : public Exception {
public:
    Exception_Direct3DInvalid();
};

// Thrown when Direct3DCreate9 returns no object.
class Exception_Direct3DCreateFailed : public Exception {
public:
    Exception_Direct3DCreateFailed();
};

// Thrown when a Direct3D or D3DX call fails: names the operation and the result code.
class Exception_D3DError : public Exception {
public:
    Exception_D3DError(const char* operation, long result);
};

// Returns the identifier of a Direct3D result code ("D3DERR_DEVICELOST"), or its
// hexadecimal value when it has none.
const char* resultName(long result);

} // namespace d3d
