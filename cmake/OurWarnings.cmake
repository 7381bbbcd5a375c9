# Warnings apply to our own sources only; JUCE's module sources compile in the same targets.
function(dede_our_warnings)
    set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_SOURCE_DIR}
        PROPERTIES COMPILE_OPTIONS "-Wall;-Wextra;-Wshadow")
endfunction()
