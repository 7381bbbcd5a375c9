# Rewrites the scale points of the LV2 bundle's dsp.ttl into the parameters' own units.
#
# JUCE 7.0.5's LV2 helper writes each discrete parameter's lv2:minimum, lv2:maximum and lv2:default in
# the parameter's units (a choice reads 0 .. n-1), and the plug-in reads incoming values in those units,
# but it writes the values of the scale points normalised (0, 1/(n-1), ... 1). A host that offers the
# named choices would then send 0.571 for the fifth of eight choices and select the second.
#
# JUCE writes the points in step order, so the k-th of n points is worth minimum + k (maximum - minimum)
# / (n - 1). For choice, integer and boolean parameters that step is 1. Anything else stops the build
# rather than ship values this script cannot compute (CMake has integer arithmetic only).
# Running it again on a rewritten file changes nothing.
#
# Usage: cmake -DTTL=<bundle>/dsp.ttl -P FixLv2ScalePoints.cmake

cmake_minimum_required(VERSION 3.22)

if(NOT DEFINED TTL OR NOT EXISTS "${TTL}")
    message(FATAL_ERROR "FixLv2ScalePoints: no dsp.ttl at '${TTL}'")
endif()

file(READ "${TTL}" text)

# Statements are separated by blank lines. Strings are handled whole and quoted throughout, because
# Turtle's ';' would split an unquoted CMake argument.
set(fixed "")
set(rewritten 0)
while(NOT text STREQUAL "")
    string(FIND "${text}" "\n\n" cut)
    if(cut EQUAL -1)
        set(statement "${text}")
        set(text "")
    else()
        math(EXPR cut "${cut} + 2")
        string(SUBSTRING "${text}" 0 ${cut} statement)
        string(SUBSTRING "${text}" ${cut} -1 text)
    endif()

    string(FIND "${statement}" "lv2:scalePoint" hasPoints)
    if(NOT hasPoints EQUAL -1)
        string(REGEX MATCH "lv2:minimum ([^ \t\n;]+)" _ "${statement}")
        set(minimum "${CMAKE_MATCH_1}")
        string(REGEX MATCH "lv2:maximum ([^ \t\n;]+)" _ "${statement}")
        set(maximum "${CMAKE_MATCH_1}")
        string(REGEX MATCH "^[^\n]*" subject "${statement}")

        string(REGEX MATCHALL "rdf:value [^ \t\n;]+" points "${statement}")
        list(LENGTH points count)

        if(NOT minimum MATCHES "^-?[0-9]+$" OR NOT maximum MATCHES "^-?[0-9]+$")
            message(FATAL_ERROR "FixLv2ScalePoints: ${subject} has a non-integer range ${minimum} .. ${maximum}")
        endif()
        math(EXPR steps "${maximum} - ${minimum}")
        math(EXPR expectedSteps "${count} - 1")
        if(NOT steps EQUAL expectedSteps)
            message(FATAL_ERROR "FixLv2ScalePoints: ${subject} has ${count} scale points for ${minimum} .. ${maximum}")
        endif()

        # Replace the k-th "rdf:value x" by "rdf:value minimum + k".
        set(result "")
        set(k 0)
        set(rest "${statement}")
        while(k LESS count)
            string(FIND "${rest}" "rdf:value " at)
            math(EXPR valueStart "${at} + 10")
            string(SUBSTRING "${rest}" 0 ${valueStart} head)
            string(SUBSTRING "${rest}" ${valueStart} -1 rest)
            string(REGEX REPLACE "^[^ \t\n;]+" "" rest "${rest}")
            math(EXPR value "${minimum} + ${k}")
            string(APPEND result "${head}${value}")
            math(EXPR k "${k} + 1")
        endwhile()
        set(statement "${result}${rest}")
        math(EXPR rewritten "${rewritten} + 1")
    endif()

    string(APPEND fixed "${statement}")
endwhile()

file(READ "${TTL}" original)
if(NOT fixed STREQUAL original)
    file(WRITE "${TTL}" "${fixed}")
endif()
message(STATUS "FixLv2ScalePoints: scale points of ${rewritten} parameters in parameter units")
