# The compiled game, library orv_game: every .cpp below game/ but the asset table. It links the
# runner's top layer; headers are included from the project root as "game/code/code.h".
file(GLOB_RECURSE ORV_GAME_SRCS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/game/*.cpp)
list(FILTER ORV_GAME_SRCS EXCLUDE REGEX "/game/assets/")
add_library(orv_game STATIC ${ORV_GAME_SRCS})
target_include_directories(orv_game PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(orv_game PUBLIC orv_shell)
# The layer check; a test build links the game whole into test_game, which checks it the same way.
if(NOT ORV_TESTS)
  add_executable(layer_check_game ${CMAKE_CURRENT_SOURCE_DIR}/cmake/layer_check.cpp)
  target_link_libraries(layer_check_game PRIVATE -Wl,--whole-archive orv_game -Wl,--no-whole-archive orv_shell)
endif()

# The asset table and the data file generator, library orv_game_data: plain tables, our writer of
# the format and our texture encoder, free of the runner.
file(GLOB ORV_GAME_DATA_SRCS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/game/assets/*.cpp)
if(ORV_GAME_DATA_SRCS)
  add_library(orv_game_data STATIC ${ORV_GAME_DATA_SRCS})
  target_include_directories(orv_game_data PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(orv_game_data PUBLIC orv_gamedata orv_imagecodec)
endif()
