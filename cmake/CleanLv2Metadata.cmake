# Corrects what JUCE 7.0.5's LV2 helper writes into the bundle so that lv2_validate (Debian's lv2-dev)
# accepts it, changing nothing a host relies on:
#   dsp.ttl       doap:maintainer and doap:release are properties of a doap:Project, not of a plug-in: they move
#                 to the plug-in's lv2:project, where lilv still finds the maintainer as the plug-in's author
#                 (typing the plug-in itself a doap:Project would make lilv report that as its class). The
#                 maintainer's empty foaf:homepage and foaf:mbox (<>, which resolve to the file itself) go.
#                 The property under which JUCE's wrapper keeps the plug-in's state (in hosts' saved states and
#                 in presets), plug:StateString, is defined and labelled.
#   ui.ttl        ui:noUserResize is a feature, not extension data; opts:interface is extension data, not a
#                 feature. Each is removed from the list it does not belong to (both stay in the other).
#   manifest.ttl  the preset JUCE writes for the plug-in's one program ("Default") is dropped: its state
#                 property is defined nowhere, and restoring it does nothing.
# Every other statement, and every file this script does not name, stays as it is. Running it again on a
# cleaned bundle changes nothing.
#
# The lv2:portProperty statements on the plug-in's parameters stay, although lv2core gives that property
# the domain lv2:Port: JUCE's LV2 hosting and other lilv-based hosts read lv2:enumeration and lv2:toggled
# from them to offer the named choices, which scale points alone do not give them.
#
# Usage: cmake -DBUNDLE=<bundle folder> -DURI=<plug-in URI> -P CleanLv2Metadata.cmake

cmake_minimum_required(VERSION 3.22)

foreach(file dsp.ttl ui.ttl manifest.ttl)
    if(NOT EXISTS "${BUNDLE}/${file}")
        message(FATAL_ERROR "CleanLv2Metadata: no ${file} in '${BUNDLE}'")
    endif()
endforeach()

# A list in Turtle: the predicate, its objects separated by commas, up to the ';' or '.' that ends it.
function(turtle_list text predicate out)
    string(REGEX MATCH "\t${predicate}\n[^;.]*[;.]" list "${text}")
    set(${out} "${list}" PARENT_SCOPE)
endfunction()

# Drops one object from the list of one predicate, wherever it stands in that list.
function(drop_from_list file predicate object)
    file(READ "${BUNDLE}/${file}" text)
    turtle_list("${text}" "${predicate}" list)
    if(list STREQUAL "")
        message(FATAL_ERROR "CleanLv2Metadata: ${file} has no ${predicate} list")
    endif()
    string(REPLACE "\t\t${object} ,\n" "" trimmed "${list}")
    string(REGEX REPLACE " ,\n\t\t${object} ([;.])$" " \\1" trimmed "${trimmed}")
    string(FIND "${trimmed}" "${object}" left)
    if(NOT left EQUAL -1)
        message(FATAL_ERROR "CleanLv2Metadata: cannot take ${object} out of ${file}'s ${predicate} list:\n${list}")
    endif()
    if(NOT trimmed STREQUAL list)
        string(REPLACE "${list}" "${trimmed}" text "${text}")
        file(WRITE "${BUNDLE}/${file}" "${text}")
    endif()
endfunction()

file(READ "${BUNDLE}/dsp.ttl" dsp)
set(original "${dsp}")
string(REPLACE "\t\tfoaf:homepage <> ;\n" "" dsp "${dsp}")
string(REPLACE "\t\tfoaf:mbox <> ;\n" "" dsp "${dsp}")
# The maintainer and release blocks, as JUCE writes them into the plug-in's statement.
string(REGEX MATCH "\tdoap:maintainer \\[\n[^]]*\t\\] ;\n\tdoap:release \\[\n[^]]*\t\\] ;\n" projectBlocks "${dsp}")
if(NOT projectBlocks STREQUAL "")
    string(REPLACE "${projectBlocks}" "\tlv2:project plug:project ;\n" dsp "${dsp}")
    string(REGEX REPLACE " ;\n$" " .\n" projectBlocks "${projectBlocks}")
    string(APPEND dsp "\nplug:project\n\ta doap:Project ;\n\tdoap:name \"OX Dede\" ;\n${projectBlocks}")
endif()
string(FIND "${dsp}" "\tlv2:project plug:project ;\n" project)
string(FIND "${dsp}" "\nplug:project\n\ta doap:Project ;\n" projectStatement)
if(project EQUAL -1 OR projectStatement EQUAL -1)
    message(FATAL_ERROR "CleanLv2Metadata: dsp.ttl does not describe <${URI}>'s maintainer and release as this script expects")
endif()
string(FIND "${dsp}" "\nplug:StateString\n" stateProperty)
if(stateProperty EQUAL -1)
    string(APPEND dsp "\nplug:StateString\n"
           "\ta rdf:Property ;\n"
           "\trdfs:label \"State\" ;\n"
           "\trdfs:comment \"The plug-in's saved state, its parameters, in JUCE's text encoding of a state block.\" .\n")
endif()
if(NOT dsp STREQUAL original)
    file(WRITE "${BUNDLE}/dsp.ttl" "${dsp}")
endif()

drop_from_list(ui.ttl lv2:extensionData ui:noUserResize)
drop_from_list(ui.ttl lv2:optionalFeature opts:interface)

# The program's preset: one statement, ended by a blank line.
file(READ "${BUNDLE}/manifest.ttl" manifest)
string(REGEX REPLACE "<[^>\n]*:preset1>\n\ta pset:Preset ;\n[^\n]*\n\trdfs:label \"[^\"\n]*\" ;\n\tstate:state \\[ <[^>\n]*:Program> \"0\"\\^\\^xsd:int ; \\] \\.\n\n?"
       "" cleaned "${manifest}")
string(FIND "${cleaned}" ":Program>" program)
if(NOT program EQUAL -1)
    message(FATAL_ERROR "CleanLv2Metadata: manifest.ttl still names JUCE's program property")
endif()
if(NOT cleaned STREQUAL manifest)
    file(WRITE "${BUNDLE}/manifest.ttl" "${cleaned}")
endif()

message(STATUS "CleanLv2Metadata: ${BUNDLE} cleaned")
