#pragma once

#include "extraction/Envelope.h"

// One extraction request: the selection, the options, the six envelopes with their
// on/off flags and the output gain.
struct ExtractionParameters
{
    int startSample = 0;
    int endSample = 0;
    bool keepStartPosition = true;
    bool smoothRelease = false;
    bool stereo = false;
    bool mixEnabled = false;
    Envelope mixEnvelope;
    bool sensitivityEnabled = false;
    Envelope sensitivityEnvelope;
    bool noiseEnabled = false;
    Envelope noiseEnvelope;
    bool tonalEnabled = false;
    Envelope tonalEnvelope;
    bool pitchEnabled = false;
    Envelope pitchEnvelope;
    bool amplitudeEnabled = false;
    Envelope amplitudeEnvelope;
    double gainDecibels = 0.0;
};
