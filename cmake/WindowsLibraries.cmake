# Debian's JUCE is repacked without its own copies of libpng and libjpeg and links the system's on Linux
# only. For Windows they are static libraries built for MinGW (scripts/cross-windows.sh builds them from
# Debian's sources), with the one static zlib that JUCE's juce_core also links as "z".
find_package(PkgConfig REQUIRED)
pkg_check_modules(DEDE_WINDOWS_IMAGE_LIBRARIES REQUIRED IMPORTED_TARGET libpng libjpeg zlib)

# Everything that compiles JUCE's image code: the plug-in's shared code and the hosting tests' own copy.
function(dede_link_windows_image_libraries target)
    target_link_libraries(${target} PRIVATE PkgConfig::DEDE_WINDOWS_IMAGE_LIBRARIES)
endfunction()

dede_link_windows_image_libraries(OXDede)
