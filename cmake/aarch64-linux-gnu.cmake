# Cross build for 64-bit ARM Linux on a Debian amd64 machine, with Debian's cross compiler and the :arm64
# multiarch -dev packages (scripts/cross-arm64.sh installs both and passes this file):
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
#         -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5
# The target's libraries live beside the build machine's (/usr/lib/aarch64-linux-gnu), so there is no
# sysroot: the compiler and CMake find them through the multiarch triplet.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# pkg-config reads the target's .pc files only; the build machine's would hand out amd64 libraries.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Programs built here run through qemu: test discovery, CTest, and the build steps that run built tools
# (JUCE's LV2 manifest helper, the preset writer). "-L /" makes qemu's loader find the :arm64 multiarch
# libraries under / (the cross toolchain's own /usr/aarch64-linux-gnu holds libc and libstdc++ only).
find_program(DEDE_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${DEDE_QEMU_AARCH64};-L;/")
