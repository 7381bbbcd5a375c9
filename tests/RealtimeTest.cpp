/*
 * Drives processBlock through combinations of style, route, freeze and bypass and requires that
 * operator new is not called during any of them. The replaced operators serve the whole test
 * program, but calls add to the tally only while the flag is set around the processing call. A
 * deliberate allocation at the end shows that the zero before it was a real result.
 */
#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Counts every allocation made by this process while `counting` is set, so a test can prove that
// the audio callback never allocates.
namespace
{
std::atomic<bool> counting { false };
std::atomic<int> allocations { 0 };

void* allocate (std::size_t size)
{
    if (counting.load())
        ++allocations;
    // operator new must return a non-null pointer even for size 0, whereas malloc (0) may return
    // null.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
// Memory from the operators above comes from malloc, so every replaced form of delete has to hand
// it to free.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

TEST (Realtime, ProcessBlockNeverAllocates)
{
    struct FixedTempo : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (133.0);
            return info;
        }
    } head;

    Engine e ({ { "feedback", 90 }, { "drive", 40 }, { "mod", 50 }, { "duck", 50 } });
    e.p.setPlayHead (&head);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::Random rng (1);

    int blocks = 0;
    for (int style = 0; style < 8; ++style)
        for (int route = 0; route < 3; ++route)
            for (float freeze : { 0.0f, 1.0f })
                for (float bypass : { 0.0f, 1.0f })
                {
                    // Parameters and noise are set before counting starts, as only the processing
                    // call is under test.
                    e.set ({ { "style", (float) style },
                             { "route", (float) route },
                             { "freeze", freeze },
                             { "bypass", bypass },
                             { "sync", (float) (style % 2) } });
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < 512; ++i)
                            buffer.setSample (ch, i, rng.nextFloat() - 0.5f);

                    counting = true;
                    e.p.processBlock (buffer, e.midi);
                    counting = false;
                    ++blocks;
                }

    // 8 styles * 3 routes * 2 freeze * 2 bypass settings = 96.
    EXPECT_EQ (blocks, 96);
    EXPECT_EQ (allocations.load(), 0);

    // The counter itself works: an allocation while counting is seen.
    counting = true;
    auto* probe = new int (3);
    counting = false;
    delete probe;
    EXPECT_EQ (allocations.load(), 1);
}
