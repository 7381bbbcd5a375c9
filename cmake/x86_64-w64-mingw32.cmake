# Cross build for 64-bit Windows on a Debian amd64 machine, with Debian's MinGW-w64 compiler (posix
# threads, for std::thread and std::mutex) and static libraries built for it under DEDE_WINDOWS_PREFIX
# (scripts/cross-windows.sh installs the compiler, builds the libraries and passes this file):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake \
#         -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 -DDEDE_WINDOWS_PREFIX=build-win-deps/prefix
# Programs built here run under Wine: test discovery, CTest, and the build steps that run built tools.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# The test compilations CMake runs while configuring see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DEDE_WINDOWS_PREFIX)
if(NOT DEDE_WINDOWS_PREFIX)
    message(FATAL_ERROR "Pass -DDEDE_WINDOWS_PREFIX: the folder that holds the static libraries built for MinGW")
endif()
get_filename_component(DEDE_WINDOWS_PREFIX "${DEDE_WINDOWS_PREFIX}" ABSOLUTE)

# Headers and libraries come from the MinGW root and our prefix only; programs are the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${DEDE_WINDOWS_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the target's .pc files only; the build machine's would hand out Linux libraries.
set(ENV{PKG_CONFIG_LIBDIR} "${DEDE_WINDOWS_PREFIX}/lib/pkgconfig:/usr/x86_64-w64-mingw32/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
# The libraries are static: each brings the libraries it uses itself (pkg-config's private ones).
set(PKG_CONFIG_ARGN --static)

# Every binary carries its C and C++ runtimes and threads: a host loads the VST3 from its own folder, where
# MinGW's DLLs are not, and then finds no plug-in at all. Only Windows' own DLLs stay imported.
foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
endforeach()

# Wine without its Mono and Gecko installers, in the prefix the caller names (WINEPREFIX), quietly.
find_program(DEDE_WINE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=" "${DEDE_WINE}")
