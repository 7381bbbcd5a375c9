# Warnings apply to our own sources only; JUCE's module sources compile in the same targets.
# GCC's note that eight-lane vectors passed by value would change the ABI does not apply: they appear only
# inside functions built for AVX2, always inlined there.
set(dede_warning_options -Wall -Wextra -Wshadow)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND dede_warning_options -Wno-psabi)
endif()
function(dede_our_warnings)
    set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}
        PROPERTIES COMPILE_OPTIONS "${dede_warning_options}")
endfunction()
