# Optional sanitizer instrumentation of everything this tree compiles and links, JUCE's module sources
# included, so that a report can point into any frame. Use a separate build tree per sanitizer:
#   -DDEDE_SANITIZE=address,undefined   AddressSanitizer + LeakSanitizer + UndefinedBehaviorSanitizer
#   -DDEDE_SANITIZE=thread              ThreadSanitizer
# -DDEDE_FUZZ=ON (clang only) builds the libFuzzer targets of fuzz/; it adds libFuzzer's coverage hooks
# to everything and defaults the sanitizers to address,undefined.
set(DEDE_SANITIZE "" CACHE STRING "Sanitizers for every target: address,undefined or thread (empty: none)")
option(DEDE_FUZZ "Build the libFuzzer targets (clang only)" OFF)

set(dede_sanitizers "${DEDE_SANITIZE}")
if(DEDE_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "DEDE_FUZZ needs clang (configure with CC=clang CXX=clang++)")
    endif()
    if(dede_sanitizers STREQUAL "")
        set(dede_sanitizers "address,undefined")
    endif()
    set(dede_sanitizers "fuzzer-no-link,${dede_sanitizers}")
endif()

if(NOT dede_sanitizers STREQUAL "")
    string(REPLACE "," ";" dede_sanitizer_list "${dede_sanitizers}")
    if("thread" IN_LIST dede_sanitizer_list AND "address" IN_LIST dede_sanitizer_list)
        message(FATAL_ERROR "DEDE_SANITIZE: thread and address cannot be combined; use two build trees")
    endif()
    message(STATUS "Sanitizers: ${dede_sanitizers}")
    # Frame pointers and debug information give reports complete, symbolised stacks. Instrumented builds are
    # optimised at -O1, the level the sanitizers are documented and tuned for: JUCE's module sources compile in
    # half the time they take at -O3, and the tests still run at a fair speed.
    string(REGEX REPLACE "-O[0-9s]" "-O1" CMAKE_CXX_FLAGS_RELEASE "${CMAKE_CXX_FLAGS_RELEASE}")
    string(REGEX REPLACE "-O[0-9s]" "-O1" CMAKE_C_FLAGS_RELEASE "${CMAKE_C_FLAGS_RELEASE}")
    add_compile_options(-fsanitize=${dede_sanitizers} -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=${dede_sanitizers})
    if("undefined" IN_LIST dede_sanitizer_list)
        # Undefined behaviour aborts the program instead of printing and carrying on.
        add_compile_options(-fno-sanitize-recover=all)
    endif()
endif()
