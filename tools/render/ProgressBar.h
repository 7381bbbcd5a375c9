#pragma once

#include <juce_core/juce_core.h>

namespace render
{
// A one-line bar on stderr, drawn only on a terminal and only once a render lasts long enough to need it.
class ProgressBar
{
public:
    explicit ProgressBar (juce::int64 totalFrames);
    ~ProgressBar();

    void update (juce::int64 done);
    void finish();

private:
    static constexpr int width = 40;
    juce::int64 total;
    bool enabled;
    double started;
    int shownPercent = -1;
};
} // namespace render
