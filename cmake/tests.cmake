# The unit tests: one GoogleTest executable per folder of tests/, linking only the layer it tests
# (and what lies below it), with the shared fixtures of tests/support split the same way.
enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)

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
set(ORV_TEST_ENVIRONMENT ENVIRONMENT "${_test_env}")

# test_<folder> from tests/<folder>/*_test.cpp, linked with the given libraries.
function(orv_test_suite folder)
  file(GLOB _tsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/${folder}/*_test.cpp)
  if(NOT _tsrcs)
    return()
  endif()
  add_executable(test_${folder} ${_tsrcs})
  target_link_libraries(test_${folder} PRIVATE ${ARGN} GTest::gtest_main)
  target_compile_options(test_${folder} PRIVATE ${ORV_TEST_OPTIONS})
  target_precompile_headers(test_${folder} REUSE_FROM orv_test_pch)
  if(ORV_SANITIZE)
    set_target_properties(test_${folder} PROPERTIES CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_SOURCE_DIR}/tests/run_sanitized.sh)
  endif()
  gtest_discover_tests(test_${folder} DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 300 ${ORV_TEST_ENVIRONMENT})
endfunction()

orv_test_suite(core orv_test_support_core)
orv_test_suite(script orv_test_support_script)
orv_test_suite(platform orv_platform orv_test_support_script)
orv_test_suite(data orv_data orv_test_support_script)
orv_test_suite(gfx orv_test_support_gfx)
orv_test_suite(audio orv_audio orv_test_support_script)
orv_test_suite(input orv_input orv_test_support_script)
orv_test_suite(net orv_net orv_test_support_script)
orv_test_suite(anim orv_anim orv_test_support_script)
orv_test_suite(fx orv_fx orv_test_support_script)
orv_test_suite(world orv_test_support_world)
orv_test_suite(shell orv_test_support_shell)
# A native library of the tests, loaded by the extension and external-call tests.
add_library(orv_test_extension_library SHARED ${_support}/test_extension_library.cpp)
target_include_directories(orv_test_extension_library PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_compile_options(orv_test_extension_library PRIVATE ${ORV_TEST_OPTIONS} -fvisibility=hidden)
set_target_properties(orv_test_extension_library PROPERTIES OUTPUT_NAME orvtestext)
if(TARGET test_shell)
  add_dependencies(test_shell orv_test_extension_library)
  target_compile_definitions(test_shell PRIVATE ORV_TEST_EXTENSION_LIBRARY="$<TARGET_FILE:orv_test_extension_library>")
endif()
orv_test_suite(tools orv_test_support_shell)
# The game's suite: its asset table, the build's generated data file, and the game in-process.
add_library(orv_test_support_game STATIC ${_support}/game_harness.cpp)
target_link_libraries(orv_test_support_game PUBLIC orv_game orv_game_data orv_test_support_shell)
target_compile_definitions(orv_test_support_game PUBLIC ORV_GAME_DATA_FILE="${CMAKE_BINARY_DIR}/data.win")
target_compile_options(orv_test_support_game PRIVATE ${ORV_TEST_OPTIONS})
target_precompile_headers(orv_test_support_game REUSE_FROM orv_test_pch)
add_dependencies(orv_test_support_game default_data_file)
orv_test_suite(game orv_test_support_game)
