#pragma once

// The parameter IDs and choice lists, declared once for the processor, the editor, the tools and the tests.
// The order of each choice list is the order the saved state stores as the choice's index.
namespace ParameterIds
{
inline constexpr const char* bypass = "bypass";
inline constexpr const char* style = "style";
inline constexpr const char* route = "route";
inline constexpr const char* sync = "sync";
inline constexpr const char* time = "time";
inline constexpr const char* note = "note";
inline constexpr const char* feedback = "feedback";
inline constexpr const char* mix = "mix";
inline constexpr const char* lowcut = "lowcut";
inline constexpr const char* highcut = "highcut";
inline constexpr const char* drive = "drive";
inline constexpr const char* mod = "mod";
inline constexpr const char* spread = "spread";
inline constexpr const char* freeze = "freeze";
inline constexpr const char* duck = "duck";

// Every ID in the order the processor declares them.
inline constexpr const char* all[] = { bypass, style,   route, sync, time,   note,   feedback, mix,
                                       lowcut, highcut, drive, mod,  spread, freeze, duck };
} // namespace ParameterIds

namespace Choices
{
inline constexpr const char* bypass[] = { "Active", "Bypass" };
inline constexpr const char* style[] = { "Digital", "Tape", "Analog", "Lo-Fi", "Dub", "Diffuse", "Reverse", "Space" };
inline constexpr const char* route[] = { "Stereo", "Mono", "Ping Pong" };
inline constexpr const char* sync[] = { "Free", "Sync" };
inline constexpr const char* note[] = { "1/1",  "1/2.", "1/2",  "1/2T",  "1/4.", "1/4",   "1/4T",
                                        "1/8.", "1/8",  "1/8T", "1/16.", "1/16", "1/16T", "1/32" };
inline constexpr const char* freeze[] = { "Off", "Freeze" };
} // namespace Choices

// Choice indices the engine selects its loops by.
enum Style : int
{
    styleDigital,
    styleTape,
    styleAnalog,
    styleLoFi,
    styleDub,
    styleDiffuse,
    styleReverse,
    styleSpace,
    styleCount
};

enum Route : int
{
    routeStereo,
    routeMono,
    routePingPong,
    routeCount
};
