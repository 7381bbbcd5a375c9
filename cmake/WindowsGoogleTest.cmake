# MinGW has no GoogleTest package: the tests compile it from the sources Debian's googletest ships, which
# name its targets as find_package(GTest) does on Linux.
set(DEDE_GOOGLETEST_SOURCE /usr/src/googletest)
if(NOT EXISTS ${DEDE_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest sources in ${DEDE_GOOGLETEST_SOURCE}: install googletest")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${DEDE_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
