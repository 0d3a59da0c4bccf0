#pragma once
#include <pluginterfaces/fst/aeffectx.h>

// The free headers describe two records shorter than the plug-ins' own: the speaker arrangement
// without its eight built-in speakers (the host sizes its copies assuming them) and the pin
// properties without their reserved tail (plug-ins fill all 128 bytes). The host uses these
// full-size records instead, under the names it expects.
struct VstSpeakerArrangementWithEightSpeakers
{
    int type;
    int numChannels;
    VstSpeakerProperties speakers[8];
};
#define VstSpeakerArrangement VstSpeakerArrangementWithEightSpeakers

struct VstPinPropertiesWithReserve
{
    char label[64];
    int flags;
    int arrangementType;
    char shortLabel[8];
    char reserved[48];
};
#define VstPinProperties VstPinPropertiesWithReserve
