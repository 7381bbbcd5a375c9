# Completes the description JUCE 7.0.5's LV2 helper writes into dsp.ttl, so that LV2 linters and hosts
# read it as meant, changing no URI, symbol or value:
#   - every number of a parameter's range, default and scale points is written as a decimal ("100.0"):
#     the parameters are declared rdfs:range atom:Float, and Turtle reads "100" as an integer;
#   - each parameter gets its unit (units:ms, units:pc, units:hz; the choices have none) and a comment;
#   - the plug-in is typed a delay as well as a plug-in, and names its licence.
# Runs after FixLv2ScalePoints.cmake, which needs the choices' ranges as integers. Running it again on a
# completed file changes nothing.
#
# Usage: cmake -DTTL=<bundle>/dsp.ttl -DURI=<plug-in URI> -P CompleteLv2Metadata.cmake

cmake_minimum_required(VERSION 3.22)

if(NOT DEFINED TTL OR NOT EXISTS "${TTL}")
    message(FATAL_ERROR "CompleteLv2Metadata: no dsp.ttl at '${TTL}'")
endif()

# Per parameter: its unit (or -) and what it does, as a host shows it beside the control.
set(bypass_unit -)
set(bypass_comment "Passes the input through untouched; the lines keep taking it, so the echoes start afresh on release.")
set(style_unit -)
set(style_comment "How the repeats are voiced: Digital, Tape, Analog, Lo-Fi, Dub, Diffuse, Reverse or Space.")
set(route_unit -)
set(route_comment "How the two delay lines are wired: Stereo, Mono or Ping Pong.")
set(sync_unit -)
set(sync_comment "Free: the delay is Time in milliseconds. Sync: the delay is Note at the host's tempo.")
set(time_unit units:ms)
set(time_comment "The delay when Tempo Sync is Free.")
set(note_unit -)
set(note_comment "The delay as a note value at the host's tempo when Tempo Sync is Sync.")
set(feedback_unit units:pc)
set(feedback_comment "How much of each repeat returns into the delay lines.")
set(mix_unit units:pc)
set(mix_comment "The echoes' share of the output against the dry input.")
set(lowcut_unit units:hz)
set(lowcut_comment "The repeats lose what lies below this frequency.")
set(highcut_unit units:hz)
set(highcut_comment "The repeats lose what lies above this frequency.")
set(drive_unit units:pc)
set(drive_comment "Saturation of the repeats, on top of the style's own.")
set(mod_unit units:pc)
set(mod_comment "Wavering of the delay time, on top of the style's own.")
set(spread_unit units:pc)
set(spread_comment "In Stereo, how much longer the right delay is than the left.")
set(freeze_unit -)
set(freeze_comment "Holds the echoes: the lines recirculate without new input.")
set(duck_unit units:pc)
set(duck_comment "How far the echoes dip while the input is loud.")
set(parameters bypass style route sync time note feedback mix lowcut highcut drive mod spread freeze duck)

set(license "<http://opensource.org/licenses/gpl-3.0>")

file(READ "${TTL}" text)
set(original "${text}")

# An integer literal of a range, default or scale point, ended by the blank or ';' that follows it.
foreach(key lv2:minimum lv2:maximum lv2:default rdf:value)
    string(REGEX REPLACE "(\t${key} -?[0-9]+)([ \t\n;])" "\\1.0\\2" text "${text}")
endforeach()

foreach(id ${parameters})
    set(head "\nplug:${id}\n\ta lv2:Parameter ;\n")
    string(FIND "${text}" "${head}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "CompleteLv2Metadata: dsp.ttl declares no parameter ${id}")
    endif()
    string(FIND "${text}" "${head}\trdfs:comment " done)
    if(done EQUAL -1)
        set(added "\trdfs:comment \"${${id}_comment}\" ;\n")
        if(NOT ${id}_unit STREQUAL "-")
            string(APPEND added "\tunits:unit ${${id}_unit} ;\n")
        endif()
        string(REPLACE "${head}" "${head}${added}" text "${text}")
    endif()
endforeach()

# The plug-in's statement, where JUCE types it and names it.
set(typed "\ta lv2:Plugin, lv2:DelayPlugin ;\n\tdoap:license ${license} ;\n\tdoap:name ")
string(REPLACE "\ta lv2:Plugin ;\n\tdoap:name " "${typed}" text "${text}")
string(FIND "${text}" "${typed}" at)
if(at EQUAL -1)
    message(FATAL_ERROR "CompleteLv2Metadata: dsp.ttl does not type <${URI}> as this script expects")
endif()

if(NOT text STREQUAL original)
    file(WRITE "${TTL}" "${text}")
endif()
message(STATUS "CompleteLv2Metadata: ${TTL} completed")
