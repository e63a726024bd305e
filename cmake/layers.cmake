# The runner's libraries, one per folder of src/, in layers. Each library links only the layers
# below it, named here, so a call from a lower layer into a higher one cannot link:
#
#   game
#   shell                         start-up, frame order, chunk dispatch
#   world                         instances, rooms, room drawing, built-ins that need an instance
#   gfx audio input anim fx net   side by side; none calls another
#   data                          files, buffers, data structures
#   platform                      back ends over the operating system
#   script                        runtime, registries, argument readers, errors
#   core                          values, collector, maps, memory, threads, console, clocks, data file cursor
#
# A lower layer reaches a higher one only through a hook that the higher one installs.
# Headers are included from src/ as "core/rvalue.h"; a library's sources are every .cpp below its
# folder (back ends live in subfolders).
# One precompiled header for every library: the standard headers most sources include and the
# widest project headers. Each source then starts from it instead of reading them again.
add_library(orv_src_pch STATIC ${CMAKE_CURRENT_SOURCE_DIR}/cmake/src_pch.cpp)
target_include_directories(orv_src_pch PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_precompile_headers(orv_src_pch PRIVATE
  <algorithm> <cmath> <cstdint> <cstring> <functional> <memory> <mutex> <string> <string_view> <vector>
  [["core/rvalue.h"]] [["core/object.h"]] [["core/console.h"]] [["core/memory_manager.h"]])

function(orv_layer name)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/${name}/*.cpp)
  if(NOT _srcs)
    # A layer with nothing in it yet still stands in its place.
    add_library(orv_${name} INTERFACE)
    target_include_directories(orv_${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(orv_${name} INTERFACE ${ARGN})
    return()
  endif()
  add_library(orv_${name} STATIC ${_srcs})
  target_include_directories(orv_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_precompile_headers(orv_${name} REUSE_FROM orv_src_pch)
  target_link_libraries(orv_${name} PUBLIC ${ARGN})
  # The layer check: every object of the library linked with only what the library names. An
  # undefined reference here is a call into a layer that is not below it. A test build links the
  # layer whole into its test program, test_<layer>, which checks it the same way (cmake/tests.cmake).
  file(GLOB_RECURSE _layer_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/${name}/*_test.cpp)
  if(ORV_TESTS AND _layer_tests)
    return()
  endif()
  add_executable(layer_check_${name} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/layer_check.cpp)
  target_link_libraries(layer_check_${name} PRIVATE -Wl,--whole-archive orv_${name} -Wl,--no-whole-archive ${ARGN})
endfunction()

orv_layer(core Threads::Threads ${CMAKE_DL_LIBS})
orv_layer(script orv_core)
orv_layer(platform orv_script SDL2::SDL2 OpenGL::EGL)
# libcurl and OpenSSL are opened when first used (platform/http/curl, platform/openssl): their
# headers only (OpenSSL's reach the data layer through platform/openssl/openssl_library.h).
target_include_directories(orv_platform PRIVATE $<TARGET_PROPERTY:CURL::libcurl,INTERFACE_INCLUDE_DIRECTORIES>)
target_include_directories(orv_platform PUBLIC ${OPENSSL_INCLUDE_DIR})
# The text entry window draws its glyphs itself; nothing above sees FreeType through the platform.
target_link_libraries(orv_platform PRIVATE Freetype::Freetype)
orv_layer(data orv_platform ZLIB::ZLIB json-c::json-c)
# libzip is opened on the first extraction (data/zip_extract.cpp): its headers only.
target_include_directories(orv_data PRIVATE ${LIBZIP_INCLUDE_DIRS})
orv_layer(gfx orv_data PNG::PNG JPEG::JPEG GIF::GIF BZip2::BZip2 Freetype::Freetype)
orv_layer(audio orv_data PkgConfig::TREMOR)
orv_layer(input orv_data)
orv_layer(anim orv_data)
orv_layer(fx orv_data box2d::box2d)
orv_layer(net orv_data)
orv_layer(world orv_gfx orv_audio orv_input orv_anim orv_fx orv_net)
orv_layer(shell orv_world)

# Our writer of the game data format (tools/gamedata): test fixtures and the default data file.
file(GLOB _gamedata_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/gamedata/*.cpp)
add_library(orv_gamedata STATIC ${_gamedata_srcs})
target_include_directories(orv_gamedata PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tools)
target_link_libraries(orv_gamedata PUBLIC orv_core)
