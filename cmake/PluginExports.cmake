# A plug-in library exports its format's entry points alone: a host (and the formats' checkers) sees no
# symbol of ours, of JUCE's or of the C++ library's that another library loaded into the host could
# collide with. ELF platforms take a version script; elsewhere the formats' own export lists apply.
function(dede_export_entry_points_only target version_script)
    if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
        target_link_options(${target} PRIVATE "-Wl,--version-script=${version_script}")
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${version_script}")
    endif()
endfunction()

dede_export_entry_points_only(OXDede_LV2 ${CMAKE_CURRENT_LIST_DIR}/exports/lv2.version)
dede_export_entry_points_only(OXDede_VST3 ${CMAKE_CURRENT_LIST_DIR}/exports/vst3.version)
