# Installs OX Dede where Debian's Linux audio packages put things, and packs it into one .deb with CPack:
#   cmake --build build --target dede-package-contents && cpack --config build/CPackConfig.cmake -B build
# scripts/package.sh does both and runs lintian on the result. Windows builds have their own installer,
# made by scripts/cross-windows.sh.
if(WIN32)
    return()
endif()

set(DEDE_PACKAGE_NAME ox-dede)
set(DEDE_PACKAGE_MAINTAINER "Pellwick Audio <ox-dede@pellwick-audio.invalid>")
set(DEDE_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR}/../packaging)
set(DEDE_PACKAGE_STAGE ${CMAKE_BINARY_DIR}/package-stage)
file(MAKE_DIRECTORY ${DEDE_PACKAGE_STAGE})

find_program(DEDE_DPKG dpkg)
if(NOT DEDE_DPKG)
    message(STATUS "No dpkg: the Debian package cannot be built here")
    return()
endif()
if(CMAKE_CROSSCOMPILING)
    # dpkg names the machine that builds; a cross build packs for the target, named by its GNU triplet.
    execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
        OUTPUT_VARIABLE DEDE_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
else()
    execute_process(COMMAND ${DEDE_DPKG} --print-architecture OUTPUT_VARIABLE DEDE_PACKAGE_ARCHITECTURE
        OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()
set(DEDE_PACKAGE_FILE
    ${CMAKE_BINARY_DIR}/${DEDE_PACKAGE_NAME}_${PROJECT_VERSION}_${DEDE_PACKAGE_ARCHITECTURE}.deb)

# Debian's layout: directories 0755, files 0644 unless installed as programs.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# A native package's changelog names the version it describes; a mismatch would ship a stale one.
file(STRINGS ${DEDE_PACKAGING_DIR}/changelog dede_changelog_head LIMIT_COUNT 1)
if(NOT dede_changelog_head MATCHES "^${DEDE_PACKAGE_NAME} \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog must start with an entry for ${PROJECT_VERSION}: ${dede_changelog_head}")
endif()

# The icon's folder in the hicolor theme is named after the image's size, read from its PNG header.
file(READ ${CMAKE_SOURCE_DIR}/resources/logo.png dede_logo_size OFFSET 16 LIMIT 8 HEX)
string(SUBSTRING "${dede_logo_size}" 0 8 dede_logo_width)
string(SUBSTRING "${dede_logo_size}" 8 8 dede_logo_height)
math(EXPR dede_logo_width "0x${dede_logo_width}")
math(EXPR dede_logo_height "0x${dede_logo_height}")
set(DEDE_ICON_SIZE "${dede_logo_width}x${dede_logo_height}")

# Manual pages and the changelog are shipped compressed. dede-render's page is made from its own --help
# and --version at build time, so it cannot drift from the program.
set(dede_render_manpage ${DEDE_PACKAGE_STAGE}/dede-render.1)
set(dede_render_for_help2man $<TARGET_FILE:dede-render>)
if(CMAKE_CROSSCOMPILING)
    # help2man runs the program itself, so a cross-built one runs through the emulator, behind a script
    # of the same name (help2man names the page after the file it runs).
    if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
        message(FATAL_ERROR "A cross build needs CMAKE_CROSSCOMPILING_EMULATOR to make dede-render's manual page")
    endif()
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " dede_emulator)
    set(dede_render_for_help2man ${CMAKE_BINARY_DIR}/emulated/dede-render)
    file(GENERATE OUTPUT ${dede_render_for_help2man}
        CONTENT "#!/bin/sh\nexec ${dede_emulator} \"$<TARGET_FILE:dede-render>\" \"$@\"\n"
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()
add_custom_command(OUTPUT ${dede_render_manpage}.gz
    COMMAND help2man --no-info --section=1 "--name=render audio through the OX Dede stereo echo"
            --output=${dede_render_manpage} ${dede_render_for_help2man}
    COMMAND gzip -9nf ${dede_render_manpage}
    DEPENDS dede-render
    VERBATIM)
add_custom_command(OUTPUT ${DEDE_PACKAGE_STAGE}/ox-dede.1.gz ${DEDE_PACKAGE_STAGE}/changelog.gz
    COMMAND gzip -9nc ${DEDE_PACKAGING_DIR}/ox-dede.1 > ${DEDE_PACKAGE_STAGE}/ox-dede.1.gz
    COMMAND gzip -9nc ${DEDE_PACKAGING_DIR}/changelog > ${DEDE_PACKAGE_STAGE}/changelog.gz
    DEPENDS ${DEDE_PACKAGING_DIR}/ox-dede.1 ${DEDE_PACKAGING_DIR}/changelog)

# Everything the package holds; CPack only installs, it builds nothing.
add_custom_target(dede-package-contents
    DEPENDS ${dede_render_manpage}.gz ${DEDE_PACKAGE_STAGE}/ox-dede.1.gz ${DEDE_PACKAGE_STAGE}/changelog.gz)
# Building the LV2 bundle also writes the factory presets, into it and as .vstpreset files.
add_dependencies(dede-package-contents OXDede_VST3 OXDede_LV2 OXDede_Standalone dede-render)

# The packaged binaries resolve all their symbols when loaded, so that their relocations can be read-only
# from then on, as Debian's hardening asks.
foreach(target OXDede_VST3 OXDede_LV2 OXDede_Standalone dede-render)
    target_link_options(${target} PRIVATE -Wl,-z,relro,-z,now)
endforeach()

get_target_property(dede_vst3_bundle OXDede_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property(dede_lv2_bundle OXDede_LV2 JUCE_PLUGIN_ARTEFACT_FILE)
install(DIRECTORY ${dede_vst3_bundle} DESTINATION lib/vst3)
install(DIRECTORY ${dede_lv2_bundle} DESTINATION lib/lv2)
install(PROGRAMS $<TARGET_FILE:OXDede_Standalone> DESTINATION bin RENAME ${DEDE_PACKAGE_NAME})
install(PROGRAMS $<TARGET_FILE:dede-render> DESTINATION bin)
install(DIRECTORY ${CMAKE_BINARY_DIR}/presets/vst3/
    DESTINATION "share/vst3/presets/Pellwick Audio/OX Dede"
    FILES_MATCHING PATTERN "*.vstpreset")
install(FILES ${DEDE_PACKAGING_DIR}/ox-dede.desktop DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/resources/logo.png
    DESTINATION share/icons/hicolor/${DEDE_ICON_SIZE}/apps RENAME ${DEDE_PACKAGE_NAME}.png)
install(FILES ${dede_render_manpage}.gz ${DEDE_PACKAGE_STAGE}/ox-dede.1.gz DESTINATION share/man/man1)
install(FILES ${DEDE_PACKAGING_DIR}/copyright ${DEDE_PACKAGE_STAGE}/changelog.gz
    DESTINATION share/doc/${DEDE_PACKAGE_NAME})

# Strip what was installed as dh_strip does: the bundles' libraries keep only their dynamic symbols.
install(CODE "set(dede_strip \"${CMAKE_STRIP}\")")
install(CODE [[
    foreach(entry IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
        set(installed "$ENV{DESTDIR}${entry}")
        file(READ "${installed}" magic LIMIT 4 HEX)
        if(NOT magic STREQUAL "7f454c46")
            continue()
        endif()
        set(how --remove-section=.comment --remove-section=.note)
        if(installed MATCHES "\\.so$")
            list(APPEND how --strip-unneeded)
        endif()
        execute_process(COMMAND "${dede_strip}" ${how} "${installed}" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
]])

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${DEDE_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Pellwick Audio")
set(CPACK_PACKAGE_CONTACT ${DEDE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo echo plug-in (VST3, LV2) and standalone application")
set(CPACK_PACKAGE_DESCRIPTION "OX Dede writes its input into two delay lines and plays it back as repeats:
eight styles voice them (Digital, Tape, Analog, Lo-Fi, Dub, Diffuse, Reverse,
Space), three routes wire them (Stereo, Mono, Ping Pong), and the delay is
free or locked to the host's tempo, with gliding changes, freeze and ducking.

This package holds the VST3 and LV2 plug-ins with factory presets, the
standalone application ox-dede (JACK or ALSA), and dede-render, which renders
audio files through the echo from the command line.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${DEDE_PACKAGE_ARCHITECTURE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${DEDE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# JUCE opens libjack only when the user picks JACK.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2 | pipewire-jack")
# The virtual package Debian's LV2 plug-in packages provide.
set(CPACK_DEBIAN_PACKAGE_PROVIDES lv2-plugin)
include(CPack)
