#pragma once

// Declarations of X3DAudio 1.7 (x3daudio1_7.dll), which the cross compiler's headers do
// not describe: the handle, the listener, emitter and DSP-settings records and the two
// functions the back end calls, as the platform documents them. The library packs its
// records to 1 byte; the sizes are checked below.

#include <windows.h>


extern "C" {

#pragma pack(push, 1)

// The opaque handle that X3DAudioInitialize fills.
typedef BYTE X3DAUDIO_HANDLE[20];

struct X3DAUDIO_VECTOR {
    float x;
    float y;
    float z;
};

struct X3DAUDIO_CONE {
    float InnerAngle;
    float OuterAngle;
    float InnerVolume;
    float OuterVolume;
    float InnerLPF;
    float OuterLPF;
    float InnerReverb;
    float OuterReverb;
};

struct X3DAUDIO_DISTANCE_CURVE_POINT {
    float Distance;
    float DSPSetting;
};

struct X3DAUDIO_DISTANCE_CURVE {
    X3DAUDIO_DISTANCE_CURVE_POINT* pPoints;
    UINT32 PointCount;
};

struct X3DAUDIO_LISTENER {
    X3DAUDIO_VECTOR OrientFront;
    X3DAUDIO_VECTOR OrientTop;
    X3DAUDIO_VECTOR Position;
    X3DAUDIO_VECTOR Velocity;
    X3DAUDIO_CONE* pCone;
};

struct X3DAUDIO_EMITTER {
    X3DAUDIO_CONE* pCone;
    X3DAUDIO_VECTOR OrientFront;
    X3DAUDIO_VECTOR OrientTop;
    X3DAUDIO_VECTOR Position;
    X3DAUDIO_VECTOR Velocity;
    float InnerRadius;
    float InnerRadiusAngle;
    UINT32 ChannelCount;
    float ChannelRadius;
    float* pChannelAzimuths;
    X3DAUDIO_DISTANCE_CURVE* pVolumeCurve;
    X3DAUDIO_DISTANCE_CURVE* pLFECurve;
    X3DAUDIO_DISTANCE_CURVE* pLPFDirectCurve;
    X3DAUDIO_DISTANCE_CURVE* pLPFReverbCurve;
    X3DAUDIO_DISTANCE_CURVE* pReverbCurve;
    float CurveDistanceScaler;
    float DopplerScaler;
};

struct X3DAUDIO_DSP_SETTINGS {
    float* pMatrixCoefficients;
    float* pDelayTimes;
    UINT32 SrcChannelCount;
    UINT32 DstChannelCount;
    float LPFDirectCoefficient;
    float LPFReverbCoefficient;
    float ReverbLevel;
    float DopplerFactor;
    float EmitterToListenerAngle;
    float EmitterToListenerDistance;
    float EmitterVelocityComponent;
    float ListenerVelocityComponent;
};

#pragma pack(pop)

// Calculates the output matrix only.
const UINT32 X3DAUDIO_CALCULATE_MATRIX = 0x00000001;

// Fills the handle for a speaker layout (a nonzero channel mask) and a speed of sound.
__declspec(dllimport) void __cdecl X3DAudioInitialize(UINT32 SpeakerChannelMask, float SpeedOfSound,
                                                      X3DAUDIO_HANDLE Instance);
// Calculates what Flags asks for into the DSP settings.
__declspec(dllimport) void __cdecl X3DAudioCalculate(const X3DAUDIO_HANDLE Instance,
                                                     const X3DAUDIO_LISTENER* pListener,
                                                     const X3DAUDIO_EMITTER* pEmitter, UINT32 Flags,
                                                     X3DAUDIO_DSP_SETTINGS* pDSPSettings);

} // extern "C"

static_assert(sizeof(X3DAUDIO_LISTENER) == 48 + sizeof(void*), "X3DAudio listener layout");
static_assert(sizeof(X3DAUDIO_EMITTER) == 7 * sizeof(void*) + 72, "X3DAudio emitter layout");
static_assert(sizeof(X3DAUDIO_DSP_SETTINGS) == 2 * sizeof(void*) + 40, "X3DAudio DSP settings layout");
