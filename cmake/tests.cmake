# The unit tests: one GoogleTest executable per folder of tests/, linking only the layer it tests
# (and what lies below it), with the shared fixtures of tests/support split the same way.
enable_testing()
find_package(GTest REQUIRED)

set(_support ${CMAKE_CURRENT_SOURCE_DIR}/tests/support)

# Test code compiles without optimisation: it runs once per test, and the expectation macros of
# large tables cost far more to optimise than they ever take to run. The code under test keeps the
# build type's flags.
set(ORV_TEST_OPTIONS -O0)

# One precompiled header for every test: GoogleTest and the widest project headers.
add_library(orv_test_pch STATIC ${CMAKE_CURRENT_SOURCE_DIR}/cmake/test_pch.cpp)
target_link_libraries(orv_test_pch PRIVATE orv_core GTest::gtest GTest::gmock)
target_compile_options(orv_test_pch PRIVATE ${ORV_TEST_OPTIONS})
target_precompile_headers(orv_test_pch PRIVATE
  <gtest/gtest.h> <gmock/gmock.h> <string> <vector> <functional> <memory> <cstring> <cmath>
  [["core/rvalue.h"]] [["core/object.h"]] [["core/array.h"]])

# Fixtures by the highest layer they use.
add_library(orv_test_support_core INTERFACE)
target_include_directories(orv_test_support_core INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
target_link_libraries(orv_test_support_core INTERFACE orv_core orv_gamedata GTest::gtest GTest::gmock)

add_library(orv_test_support_script STATIC ${_support}/builtin_call.cpp ${_support}/bytecode_entry.cpp ${_support}/fake_game.cpp
  ${_support}/script_runtime.cpp)
target_link_libraries(orv_test_support_script PUBLIC orv_script orv_test_support_core)

add_library(orv_test_support_gfx STATIC ${_support}/display_fixture.cpp ${_support}/png_fixture.cpp)
target_link_libraries(orv_test_support_gfx PUBLIC orv_gfx orv_imagecodec orv_test_support_script)

add_library(orv_test_support_world STATIC ${_support}/fake_world.cpp ${_support}/object_fixture.cpp
  ${_support}/physics_room.cpp ${_support}/sprite_fixture.cpp ${_support}/tileset_fixture.cpp)
target_link_libraries(orv_test_support_world PUBLIC orv_world orv_test_support_gfx)

add_library(orv_test_support_shell STATIC ${_support}/frame_driver.cpp)
target_link_libraries(orv_test_support_shell PUBLIC orv_shell orv_test_support_world)

foreach(lib orv_test_support_script orv_test_support_gfx orv_test_support_world orv_test_support_shell)
  target_compile_options(${lib} PRIVATE ${ORV_TEST_OPTIONS})
  target_precompile_headers(${lib} REUSE_FROM orv_test_pch)
endforeach()

# Tests that start audio the way the runner does get SDL's dummy sound driver: it plays nothing and
# runs its callback in real time, where the machine's drivers would probe for sound servers and
# cards (slowly under the sanitizers) and differ from machine to machine.
set(_test_env "SDL_AUDIODRIVER=dummy")
if(ORV_SANITIZE)
  # The leak checker must not scan thread-local storage, which the offscreen GPU driver's trips it on
  # (tests/lsan.supp says why and what is then left out).
  list(APPEND _test_env "LSAN_OPTIONS=use_tls=0:suppressions=${CMAKE_CURRENT_SOURCE_DIR}/tests/lsan.supp")
endif()
set(ORV_TEST_ENVIRONMENT "${_test_env}")

# The main of every test program: GoogleTest's, plus `--source=FILE` to run one file's tests.
add_library(orv_test_main STATIC ${_support}/test_main.cpp)
target_link_libraries(orv_test_main PUBLIC GTest::gtest)
target_compile_options(orv_test_main PRIVATE ${ORV_TEST_OPTIONS})

# Each test program compiles its files a few at a time in one translation unit (a unity build): the
# headers they share are read once per batch, and the test framework's templates are made once per
# batch instead of once per file. So that files compiled together never clash, each test file keeps
# everything of its own in a namespace named after the file (`namespace array_test { ... }`).
set(ORV_TEST_UNITY_BATCH 8 CACHE STRING "Test files compiled together in one translation unit (0: all of a folder, 1: one by one)")

# test_<folder> from tests/<folder>/*_test.cpp, linked with the given libraries; the layer
# orv_<folder>, where the folder tests one, is linked whole, so that the test program doubles as the
# layer's check: an object of the layer that calls into a layer above it does not link.
# CTest runs each source file as one entry, <folder>/<file> (core/array_test), in one process:
# starting a sanitized process costs more than most tests take. Each entry writes GoogleTest's
# report of its tests, every test by name, to test_reports/<folder>/<file>.xml, which test.sh sums up.
function(orv_test_suite folder)
  file(GLOB_RECURSE _tsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/${folder}/*_test.cpp)
  if(NOT _tsrcs)
    return()
  endif()
  add_executable(test_${folder} ${_tsrcs})
  target_link_libraries(test_${folder} PRIVATE ${ARGN} orv_test_main)
  if(TARGET orv_${folder})
    get_target_property(_type orv_${folder} TYPE)
    if(_type STREQUAL "STATIC_LIBRARY")
      # Ahead of everything else on the link line, so that no object of it was taken before.
      target_link_options(test_${folder} PRIVATE LINKER:--whole-archive $<TARGET_FILE:orv_${folder}> LINKER:--no-whole-archive)
    endif()
  endif()
  target_compile_options(test_${folder} PRIVATE ${ORV_TEST_OPTIONS})
  target_precompile_headers(test_${folder} REUSE_FROM orv_test_pch)
  set_target_properties(test_${folder} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ORV_TEST_UNITY_BATCH})
  if(ORV_SANITIZE)
    set_target_properties(test_${folder} PROPERTIES CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_SOURCE_DIR}/tests/run_sanitized.sh)
  endif()
  foreach(src ${_tsrcs})
    get_filename_component(_file ${src} NAME)
    get_filename_component(_stem ${src} NAME_WE)
    add_test(NAME ${folder}/${_stem}
      COMMAND test_${folder} --source=${_file} --gtest_output=xml:${CMAKE_BINARY_DIR}/test_reports/${folder}/${_stem}.xml)
    # The file's size stands for its cost until CTest has timed a run: the largest start first.
    file(SIZE ${src} _size)
    if(_stem STREQUAL "whole_game_test")
      # The longest: the whole game played from its recording, whose size stands for its cost.
      file(SIZE ${CMAKE_CURRENT_SOURCE_DIR}/tests/game/route/orvandel.rec _size)
    endif()
    set_tests_properties(${folder}/${_stem} PROPERTIES TIMEOUT 900 LABELS ${folder} COST ${_size} ENVIRONMENT "${ORV_TEST_ENVIRONMENT}")
  endforeach()
endfunction()

orv_test_suite(core orv_test_support_core)
orv_test_suite(script orv_test_support_script)
orv_test_suite(platform orv_platform orv_test_support_script)
orv_test_suite(data orv_data orv_test_support_script PkgConfig::LIBZIP)  # the zip tests write their archives
orv_test_suite(gfx orv_test_support_gfx)
orv_test_suite(audio orv_audio orv_test_support_script)
orv_test_suite(input orv_input orv_test_support_script)
orv_test_suite(net orv_net orv_test_support_script OpenSSL::SSL)  # the secure server of the client tests
orv_test_suite(anim orv_anim orv_test_support_script)
orv_test_suite(fx orv_fx orv_test_support_script)
orv_test_suite(world orv_test_support_world)
orv_test_suite(shell orv_test_support_shell PkgConfig::LIBZIP)  # the zip bomb of the memory limit tests
# A native library of the tests, loaded by the extension and external-call tests.
add_library(orv_test_extension_library SHARED ${_support}/test_extension_library.cpp)
target_include_directories(orv_test_extension_library PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_compile_options(orv_test_extension_library PRIVATE ${ORV_TEST_OPTIONS} -fvisibility=hidden)
set_target_properties(orv_test_extension_library PROPERTIES OUTPUT_NAME orvtestext)
if(TARGET test_shell)
  add_dependencies(test_shell orv_test_extension_library)
  target_compile_definitions(test_shell PRIVATE ORV_TEST_EXTENSION_LIBRARY="$<TARGET_FILE:orv_test_extension_library>")
  # The memory-limit cases run the runner as a process: the same start-up and frame loop as
  # orvandel, without the compiled game, so that it runs the bytecode of the cases' data files.
  add_executable(orv_bytecode_runner ${CMAKE_CURRENT_SOURCE_DIR}/tests/shell/bytecode_runner_main.cpp)
  target_link_libraries(orv_bytecode_runner PRIVATE orv_shell)
  orv_use_memory_manager(orv_bytecode_runner)
  add_dependencies(test_shell orv_bytecode_runner)
  target_compile_definitions(test_shell PRIVATE ORV_RUNNER_EXECUTABLE="$<TARGET_FILE:orv_bytecode_runner>")
endif()
orv_test_suite(tools orv_route orv_test_support_shell)
# The game's suite: its asset table, the build's generated data file, and the game in-process.
add_library(orv_test_support_game STATIC ${_support}/game_run.cpp ${_support}/game_harness.cpp)
target_link_libraries(orv_test_support_game PUBLIC orv_game orv_game_data orv_route_recording orv_test_support_shell)
target_compile_definitions(orv_test_support_game PUBLIC ORV_GAME_DATA_FILE="${CMAKE_BINARY_DIR}/data.win"
  ORV_ROUTE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/game/route")
target_compile_options(orv_test_support_game PRIVATE ${ORV_TEST_OPTIONS})
target_precompile_headers(orv_test_support_game REUSE_FROM orv_test_pch)
add_dependencies(orv_test_support_game default_data_file)
orv_test_suite(game orv_test_support_game)
# The program itself, started by the game's tests as a player starts it.
if(TARGET test_game)
  add_dependencies(test_game orvandel)
  target_compile_definitions(test_game PRIVATE ORV_PROGRAM="$<TARGET_FILE:orvandel>")
endif()
# The string constant tests' second source unit: a unit of its own by design (the constants of two
# units are two records), so never batched with the test files; it defines no test of its own.
target_sources(test_game PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/game/text_second_unit.cpp)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/tests/game/text_second_unit.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
