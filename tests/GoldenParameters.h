#pragma once

#include <vector>

// The fifteen parameters as a host must see them, in index order. Written out here rather than taken from
// the plug-in's sources, so the processor and the built bundles are both checked against one reference.
namespace golden
{
struct Parameter
{
    const char* id;
    const char* name;
    std::vector<const char*> choices; // empty for a continuous parameter
    float defaultValue;               // in the parameter's own units; a choice index for choices
    const char* defaultText;          // the default as the host shows it
};

inline const std::vector<Parameter>& parameters()
{
    static const std::vector<Parameter> table {
        { "bypass", "Bypass", { "Active", "Bypass" }, 0.0f, "Active" },
        { "style",
          "Style",
          { "Digital", "Tape", "Analog", "Lo-Fi", "Dub", "Diffuse", "Reverse", "Space" },
          1.0f,
          "Tape" },
        { "route", "Mode", { "Stereo", "Mono", "Ping Pong" }, 2.0f, "Ping Pong" },
        { "sync", "Tempo Sync", { "Free", "Sync" }, 1.0f, "Sync" },
        { "time", "Time", {}, 350.0f, "350" },
        { "note",
          "Note",
          { "1/1", "1/2.", "1/2", "1/2T", "1/4.", "1/4", "1/4T", "1/8.", "1/8", "1/8T", "1/16.", "1/16", "1/16T",
            "1/32" },
          7.0f,
          "1/8." },
        { "feedback", "Feedback", {}, 40.0f, "40" },
        { "mix", "Mix", {}, 25.0f, "25" },
        { "lowcut", "Low Cut", {}, 120.0f, "120" },
        { "highcut", "High Cut", {}, 8000.0f, "8000" },
        { "drive", "Drive", {}, 0.0f, "0" },
        { "mod", "Mod", {}, 0.0f, "0" },
        { "spread", "Spread", {}, 35.0f, "35" },
        { "freeze", "Freeze", { "Off", "Freeze" }, 0.0f, "Off" },
        { "duck", "Duck", {}, 0.0f, "0" },
    };
    return table;
}
} // namespace golden
