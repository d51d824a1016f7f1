# The native tree: portable layers, their unit tests, the `sea` tool, and the
# Win32 tree as an external project. Plainly configured it is the packager's
# build: optimised, without sanitizers. The test command turns the
# sanitizers on, for the unit tests and for the `sea` that the tests drive.
option(SEA_SANITIZE "Build native code with AddressSanitizer and UBSan" OFF)
if(NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()
option(SEA_WIN32_TREE "Also build the cross-compiled Win32 tree" ON)
# The cross trees (win32, win64) and the Wine template live below this tree,
# or below another native tree's folder: the test command's tree (build/test)
# shares those of the packager's (build/), so that two native trees, one
# optimised and one sanitized, build the Windows programs and make the
# template once. Both drive the same cross trees with the same arguments.
set(SEA_CROSS_DIR ${CMAKE_BINARY_DIR} CACHE PATH "The folder of the cross trees and the Wine template")

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
if(SEA_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

find_package(GTest REQUIRED)
include(GoogleTest)

set(SEA_NATIVE ON)
add_subdirectory(foundation)
add_subdirectory(archive)
add_subdirectory(builder)
add_subdirectory(bench)
add_subdirectory(platform)
add_subdirectory(tests/native)

# A bounded fuzzing run of the codec and the archive's readers is part of
# every test run, a test for each target so that CTest runs them side by side
# (each builds and runs its own); tools/fuzz.sh --minutes N runs a longer
# campaign. Their corpus is what the i386 tree's replays read.
foreach(target IN ITEMS decode_block_fuzz round_trip_fuzz header_fuzz records_fuzz)
    add_test(NAME fuzz.${target} COMMAND ${CMAKE_SOURCE_DIR}/tools/fuzz.sh 30 ${target})
    set_tests_properties(fuzz.${target} PROPERTIES ENVIRONMENT SEA_FUZZ_DIR=${CMAKE_BINARY_DIR}/fuzz
        COST 500 TIMEOUT 900 FIXTURES_SETUP fuzz_corpus)
endforeach()

# The portable layers' unit tests and the fuzz targets' replays again, built
# for i386 Linux (cmake/i386.cmake) in build/i386: the code that only a
# 32-bit build compiles (32-bit pointers and sizes) is tested on every
# machine, natively where it runs 32-bit code, else under qemu-i386. The
# test command turns it on; it needs Debian's g++-multilib (and qemu-user).
option(SEA_I386_TREE "Also build and run the portable layers' tests for i386 Linux" OFF)
if(SEA_I386_TREE)
    execute_process(COMMAND ${CMAKE_SOURCE_DIR}/tools/i386-route
                    OUTPUT_VARIABLE SEA_DETECTED_I386_ROUTE OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(SEA_I386_ROUTE ${SEA_DETECTED_I386_ROUTE} CACHE STRING "How the i386 tests run: native or emulated")
    set(SEA_I386_DIR ${CMAKE_BINARY_DIR}/i386)
    include(ExternalProject)
    ExternalProject_Add(i386
        SOURCE_DIR ${CMAKE_SOURCE_DIR}
        BINARY_DIR ${SEA_I386_DIR}
        CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/linux-i386.cmake
                   -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
                   -DSEA_SANITIZE=${SEA_SANITIZE}
                   -DSEA_I386_ROUTE=${SEA_I386_ROUTE}
                   -DSEA_FUZZ_CORPUS=${CMAKE_BINARY_DIR}/fuzz
        BUILD_ALWAYS ON
        INSTALL_COMMAND ""
        USES_TERMINAL_BUILD ON)
    add_test(NAME i386.unit
        COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${SEA_I386_DIR} --output-on-failure --no-tests=error
                -E ^fuzz_seeds)
    set_tests_properties(i386.unit PROPERTIES COST 1500 TIMEOUT 900)
    # The replays of the fuzzing's corpus wait for the fuzzing that grows it.
    add_test(NAME i386.fuzz_seeds
        COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${SEA_I386_DIR} --output-on-failure --no-tests=error
                -R ^fuzz_seeds)
    set_tests_properties(i386.fuzz_seeds PROPERTIES TIMEOUT 900 FIXTURES_REQUIRED fuzz_corpus)
endif()

if(SEA_WIN32_TREE)
    # The tests run under 32-bit Wine where this machine runs 32-bit code;
    # where it cannot, they run the same sources built for x86-64 under 64-bit
    # Wine, from a second cross tree (win64), while the win32 tree still
    # builds the installer that `sea` carries.
    execute_process(COMMAND ${CMAKE_SOURCE_DIR}/tools/wine-arch
                    OUTPUT_VARIABLE SEA_DETECTED_WINE_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(SEA_WINE_ARCH ${SEA_DETECTED_WINE_ARCH} CACHE STRING "Wine prefix of the tests: win32 or win64")
    include(ExternalProject)
    # A cross tree of the Windows programs, named as its folder, built with
    # TOOLCHAIN; its tests and test tools only where WITH_TESTS (the tree
    # whose programs Wine runs here). The rest are the files that targets of
    # this tree use.
    function(add_windows_tree name toolchain with_tests)
        ExternalProject_Add(${name}
            SOURCE_DIR ${CMAKE_SOURCE_DIR}
            BINARY_DIR ${SEA_CROSS_DIR}/${name}
            CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/${toolchain}
                       -DCMAKE_BUILD_TYPE=MinSizeRel
                       -DSEA_WINE_TEMPLATE=${SEA_CROSS_DIR}/wine/template
                       -DSEA_WIN32_TESTS=${with_tests}
            BUILD_ALWAYS ON
            BUILD_BYPRODUCTS ${ARGN}
            INSTALL_COMMAND ""
            USES_TERMINAL_BUILD ON)
    endfunction()
    set(SEA_WIN32_DIR ${SEA_CROSS_DIR}/win32)
    set(SEA_WIN64_DIR ${SEA_CROSS_DIR}/win64)
    set(SEA_WIN32_OUTPUTS ${SEA_WIN32_DIR}/installer/sea-stub.exe)
    set(SEA_WIN64_OUTPUTS ${SEA_WIN64_DIR}/installer/sea-stub.exe ${SEA_WIN64_DIR}/tools/robot/robot.exe)
    if(SEA_WINE_ARCH STREQUAL "win64")
        set(SEA_WIN32_TESTS OFF)
        set(SEA_WIN64_TESTS ON)
        list(APPEND SEA_WIN64_OUTPUTS ${SEA_WIN64_DIR}/installer/sea-stub-faults.exe)
    else()
        set(SEA_WIN32_TESTS ON)
        set(SEA_WIN64_TESTS OFF)
        list(APPEND SEA_WIN32_OUTPUTS ${SEA_WIN32_DIR}/installer/sea-stub-faults.exe)
    endif()
    add_windows_tree(win32 mingw-i686.cmake ${SEA_WIN32_TESTS} ${SEA_WIN32_OUTPUTS})
    # The x86-64 tree: `sea try` carries its stub and robot, to try a 32-bit
    # installer on a machine that runs no 32-bit code; where the machine
    # cannot, it is also the tree whose programs the Wine tests run.
    add_windows_tree(win64 mingw-x86_64.cmake ${SEA_WIN64_TESTS} ${SEA_WIN64_OUTPUTS})
    if(SEA_WINE_ARCH STREQUAL "win64")
        set(SEA_WINTEST_DIR ${SEA_WIN64_DIR})
        set(SEA_WINTEST_TARGET win64)
        # The stub that the test installers carry: the one the tests can run.
        set(SEA_TEST_STUB ${SEA_WINTEST_DIR}/installer/sea-stub.exe)
    else()
        set(SEA_WINTEST_DIR ${SEA_WIN32_DIR})
        set(SEA_WINTEST_TARGET win32)
        set(SEA_TEST_STUB "")
    endif()
    if(SEA_TEST_STUB)
        set(SEA_TEST_STUB_ARGS --stub ${SEA_TEST_STUB})
    else()
        set(SEA_TEST_STUB_ARGS)
    endif()
    add_subdirectory(tests/wine)
    # The demo product's installer (target `demo`), built on the stub of that
    # tree, whose table is one of the Wine tests.
    add_subdirectory(examples/demo)
    add_dependencies(sea_test_installers demo)
    # The Debian package of the packager's tree (this one, or the one that
    # SEA_PACKAGE_TREE names), unpacked and tried against this tree's sea.
    set(SEA_PACKAGE_TREE ${CMAKE_BINARY_DIR} CACHE PATH "The native tree whose Debian package the tests check")
    add_test(NAME sea.package
        COMMAND sh ${CMAKE_SOURCE_DIR}/tests/native/sea-package.sh ${SEA_PACKAGE_TREE} ${PROJECT_VERSION}
                $<TARGET_FILE:sea> ${SEA_WIN32_DIR}/installer/sea-stub.exe ${CMAKE_SOURCE_DIR}/examples/demo/demo.toml
                ${SEA_WINTEST_DIR}/examples/demo ${CMAKE_BINARY_DIR}/tests/sea-package)
    set_tests_properties(sea.package PROPERTIES COST 60 TIMEOUT 600)
endif()

# The Debian package of what cmake --install installs (cpack in the build
# tree writes sea_VERSION_amd64.deb): it depends on the run-time libraries
# that `sea` links, as dpkg-shlibdeps finds them, and recommends what
# `sea try` runs (Wine, Xvfb, bubblewrap, and the tools that take its
# pictures); sea sign runs osslsigncode.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sea)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "SEA maintainers <sea@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "builds self-extracting installers for 32-bit Windows, and checks and tries them")
set(CPACK_PACKAGE_DESCRIPTION "sea builds an installer from a TOML manifest on the installer program that it carries,
lists, verifies, extracts and compares installers without running them, and tries
one in a sandboxed Wine prefix, reporting what it installed and what it left behind.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "wine, wine64, xvfb, xauth, bubblewrap, imagemagick, x11-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "osslsigncode")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_INSTALL_DIRECTORY /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
