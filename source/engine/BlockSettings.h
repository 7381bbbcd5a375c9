#pragma once

// Everything the engine derives from the parameters once per block; the sample loop reads only this
// record and the engine state.
struct BlockSettings
{
    bool bypassed = false;
    int style = 0;
    int route = 0;
    bool freezeOn = false;
    float inputGain = 1.0f;
    float feedbackTarget = 0.0f;
    float mixTarget = 0.0f;
    float crossfeed = 0.0f;
    float feedbackScale = 1.0f;
    float echoGain = 1.0f;
    float duckAmount = 0.0f;
    float attackExponent = 0.0f;
    float releaseExponent = 0.0f;
    float attackCoefficient = 0.0f;  // 1 - exp (attackExponent), hoisted out of the sample loop
    float releaseCoefficient = 0.0f; // 1 - exp (releaseExponent)

    // Delay time, glide and modulation.
    double delayMs = 0.0;
    double maxDelay = 0.0;
    double targetDelay[2] {};
    double glideCoefficient = 0.0;
    double modDepth = 0.0;
    double oscillatorIncrement[2] {};
    // The sine and cosine of each increment, which turn the oscillators' phasors; set only when modulated.
    double oscillatorStepSine[2] {};
    double oscillatorStepCosine[2] {};

    // Write-path voicing.
    float lowCutCoefficient = 0.0f;
    float highCutHz = 0.0f;
    float highCutCoefficient = 0.0f;
    float svfFrequency = 0.0f;
    float lofiCoefficient = 0.0f;
    float holdIncrement = 0.0f;
    float driveAmount = 0.0f;
    float driveGain = 1.0f;
    bool driveOn = false;

    float mixStep = 0.0f;
    float feedbackStep = 0.0f;
    float duckMin = 1.0f;
};
