# The fuzz targets: each fuzz/<name>_fuzz.cpp is one libFuzzer target, fuzz_<name>, built in a fuzz
# build (clang, ORV_FUZZ) and run by `make fuzz` and `make fuzz-all`. In a test build the same
# sources make the regression replay: each target's seeds and every input kept in
# fuzz/regressions/<name>/ are run through its entry point under the tests' sanitizers, one CTest
# entry per target (fuzz/<name>).
file(GLOB _fuzz_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*_fuzz.cpp)
set(_fuzz_names)
foreach(src ${_fuzz_sources})
  get_filename_component(name ${src} NAME_WE)
  string(REGEX REPLACE "_fuzz$" "" name ${name})
  list(APPEND _fuzz_names ${name})
endforeach()
set(_fuzz_libraries orv_shell orv_gamedata orv_imagecodec PkgConfig::LIBZIP)  # the zip target writes archives

if(ORV_FUZZ)
  # Every target at once: `cmake --build build/fuzz --target fuzz_targets`.
  add_custom_target(fuzz_targets)
  foreach(name ${_fuzz_names})
    add_executable(fuzz_${name} fuzz/${name}_fuzz.cpp)
    target_link_libraries(fuzz_${name} PRIVATE ${_fuzz_libraries})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzz_targets fuzz_${name})
  endforeach()
endif()

if(ORV_TESTS)
  # One program holds every target: each source is compiled through a small unit that renames its
  # entry points to FuzzReplay_<name>_..., and a written table lists them (fuzz/replay/replay_targets.h).
  set(_replay_dir ${CMAKE_CURRENT_BINARY_DIR}/fuzz_replay_units)
  set(_replay_units)
  set(_replay_declarations)
  set(_replay_rows)
  foreach(name ${_fuzz_names})
    file(CONFIGURE OUTPUT ${_replay_dir}/${name}_replay.cpp @ONLY CONTENT
"// The fuzz target ${name} with its entry points renamed for the regression replay.
#define LLVMFuzzerTestOneInput FuzzReplay_${name}_TestOneInput
#define LLVMFuzzerInitialize FuzzReplay_${name}_Initialize
#include \"${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${name}_fuzz.cpp\"
")
    list(APPEND _replay_units ${_replay_dir}/${name}_replay.cpp)
    string(APPEND _replay_declarations "extern \"C\" int FuzzReplay_${name}_TestOneInput(const uint8_t*, size_t);\n"
      "extern \"C\" __attribute__((weak)) int FuzzReplay_${name}_Initialize(int*, char***);\n")
    string(APPEND _replay_rows "    {\"${name}\", &FuzzReplay_${name}_TestOneInput, &FuzzReplay_${name}_Initialize},\n")
  endforeach()
  file(CONFIGURE OUTPUT ${_replay_dir}/replay_targets.cpp @ONLY CONTENT
"// The table of the fuzz targets in the regression replay, written by cmake/fuzz.cmake.
#include \"replay_targets.h\"

${_replay_declarations}
std::span<const FuzzReplayTarget> FuzzReplay_Targets()
{
    static const FuzzReplayTarget targets[] = {
${_replay_rows}    };
    return targets;
}
")
  add_executable(fuzz_replay ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/replay/replay_main.cpp ${_replay_dir}/replay_targets.cpp ${_replay_units})
  target_include_directories(fuzz_replay PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/replay)
  target_link_libraries(fuzz_replay PRIVATE ${_fuzz_libraries} GTest::gtest)
  target_compile_definitions(fuzz_replay PRIVATE ORV_FUZZ_REGRESSIONS="${CMAKE_CURRENT_SOURCE_DIR}/fuzz/regressions"
    ORV_FUZZ_SEEDS="${CMAKE_BINARY_DIR}/fuzz_seeds")
  if(ORV_SANITIZE)
    set_target_properties(fuzz_replay PROPERTIES CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_SOURCE_DIR}/tests/run_sanitized.sh)
  endif()
  # Each entry writes a GoogleTest report, one test per input, to test_reports/fuzz/<name>.xml;
  # tests/count_reports.sh counts the inputs apart from the unit tests.
  foreach(name ${_fuzz_names})
    add_test(NAME fuzz/${name} COMMAND fuzz_replay --target=${name}
      --gtest_output=xml:${CMAKE_BINARY_DIR}/test_reports/fuzz/${name}.xml)
    set_tests_properties(fuzz/${name} PROPERTIES TIMEOUT 900 LABELS fuzz ENVIRONMENT "${ORV_TEST_ENVIRONMENT}")
  endforeach()
endif()
