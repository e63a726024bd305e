# Link order between the subsystem libraries. A library lists what it calls; static archives that
# call each other are grouped so the linker resolves references in either direction.
find_package(SDL2 REQUIRED)
find_package(box2d REQUIRED)
set(ORV_ALL_LIBS
  -Wl,--start-group
  orv_core orv_script orv_shell orv_world orv_gfx orv_input orv_audio orv_data
  orv_anim orv_fx orv_net orv_platform orv_gamedata
  -Wl,--end-group
  SDL2::SDL2 box2d::box2d Threads::Threads ${CMAKE_DL_LIBS})
# The physics layer includes the rigid-body library's headers.
target_link_libraries(orv_fx PUBLIC box2d::box2d)
# The data layer hashes with libcrypto (MD5, SHA-1) and zlib (CRC-32).
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(ZLIB REQUIRED)
target_link_libraries(orv_data PUBLIC OpenSSL::Crypto ZLIB::ZLIB)
