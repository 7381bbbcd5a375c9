/*
 * Draws a percentage bar on stderr, rewriting one line with carriage returns. shownPercent links
 * the calls: -1 while no bar is on screen, otherwise the last value drawn.
 */
#include "ProgressBar.h"

#include <cstdio>

#include <unistd.h>

namespace render
{
ProgressBar::ProgressBar (juce::int64 totalFrames)
    : total (totalFrames),
      enabled (::isatty (STDERR_FILENO) != 0),
      started (juce::Time::getMillisecondCounterHiRes())
{
}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::update (juce::int64 done)
{
    if (! enabled || total <= 0)
        return;
    const int percent = (int) (100 * std::min (done, total) / total);
    if (percent == shownPercent || (shownPercent < 0 && juce::Time::getMillisecondCounterHiRes() - started < 300.0))
        return;

    shownPercent = percent;
    // Rounds down: 37% gives 14 hashes and 26 dots.
    const int filled = percent * width / 100;
    std::fprintf (stderr, "\rrendering [%s%s] %3d%%", juce::String::repeatedString ("#", filled).toRawUTF8(),
                  juce::String::repeatedString (".", width - filled).toRawUTF8(), percent);
    std::fflush (stderr);
}

void ProgressBar::finish()
{
    // The 17 covers the text around the bar: 11 characters before it, 2 after and 4 for the
    // percentage.
    if (shownPercent >= 0)
        std::fprintf (stderr, "\r%s\r", juce::String::repeatedString (" ", width + 17).toRawUTF8());
    // A second call, such as the destructor's, then prints nothing.
    shownPercent = -1;
}
} // namespace render
