// Vantor's own minimal declaration of the VST 2.4 plug-in interface: the effect
// structure, its callbacks and the core opcodes, as far as JUCE's VST wrapper and
// VST hosting use them. Layout and values follow the binary interface that VST 2.4
// hosts expect on 64-bit Linux. Meant to be included inside JUCE's "namespace Vst2".
#pragma once

#if ! defined(VSTCALLBACK)
 #define VSTCALLBACK
#endif

// No standard headers here: JUCE includes this file inside a namespace.
using VstInt16 = short;
using VstInt32 = int;
using VstInt64 = long long;
using VstIntPtr = __INTPTR_TYPE__;

struct AEffect;

using audioMasterCallback = VstIntPtr (VSTCALLBACK*) (AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
using AEffectDispatcherProc = VstIntPtr (VSTCALLBACK*) (AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
using AEffectProcessProc = void (VSTCALLBACK*) (AEffect*, float** inputs, float** outputs, VstInt32 sampleFrames);
using AEffectProcessDoubleProc = void (VSTCALLBACK*) (AEffect*, double** inputs, double** outputs, VstInt32 sampleFrames);
using AEffectSetParameterProc = void (VSTCALLBACK*) (AEffect*, VstInt32 index, float value);
using AEffectGetParameterProc = float (VSTCALLBACK*) (AEffect*, VstInt32 index);

constexpr VstInt32 kEffectMagic = 0x56737450; // 'VstP'
// A macro, as JUCE's wrapper names it outside the namespace.
#define kVstVersion 2400

struct AEffect
{
    VstInt32 magic;
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process; // accumulating process, unused since 2.4
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    VstInt32 flags;
    VstIntPtr resvd1; // reserved for the host
    VstIntPtr resvd2; // reserved for the host
    VstInt32 initialDelay;
    VstInt32 realQualities;
    VstInt32 offQualities;
    float ioRatio;
    void* object;
    void* user;
    VstInt32 uniqueID;
    VstInt32 version;
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    char future[56];
};

enum VstAEffectFlags
{
    effFlagsHasEditor          = 1 << 0,
    effFlagsCanReplacing       = 1 << 4,
    effFlagsProgramChunks      = 1 << 5,
    effFlagsIsSynth            = 1 << 8,
    effFlagsNoSoundInStop      = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12
};

// Host opcodes of the core interface.
enum AudioMasterOpcodes
{
    audioMasterAutomate     = 0,
    audioMasterVersion      = 1,
    audioMasterCurrentId    = 2,
    audioMasterIdle         = 3,
    audioMasterPinConnected = 4
};

// Plug-in opcodes of the core interface.
enum AEffectOpcodes
{
    effOpen            = 0,
    effClose           = 1,
    effSetProgram      = 2,
    effGetProgram      = 3,
    effSetProgramName  = 4,
    effGetProgramName  = 5,
    effGetParamLabel   = 6,
    effGetParamDisplay = 7,
    effGetParamName    = 8,
    effSetSampleRate   = 10,
    effSetBlockSize    = 11,
    effMainsChanged    = 12,
    effEditGetRect     = 13,
    effEditOpen        = 14,
    effEditClose       = 15,
    effEditIdle        = 19,
    effEditTop         = 20,
    effIdentify        = 22,
    effGetChunk        = 23,
    effSetChunk        = 24
};

constexpr int kVstMaxProgNameLen   = 24;
constexpr int kVstMaxParamStrLen   = 8;
constexpr int kVstMaxVendorStrLen  = 64;
constexpr int kVstMaxProductStrLen = 64;
constexpr int kVstMaxEffectNameLen = 32;

struct ERect
{
    VstInt16 top;
    VstInt16 left;
    VstInt16 bottom;
    VstInt16 right;
};
