# Link order between the subsystem libraries. A library lists what it calls; static archives that
# call each other are grouped so the linker resolves references in either direction.
find_package(SDL2 REQUIRED)
find_package(box2d REQUIRED)
# The GPU layer draws through EGL or the SDL window's GL context; texture pages are PNG images.
find_package(OpenGL REQUIRED COMPONENTS EGL)
find_package(PNG REQUIRED)
set(ORV_ALL_LIBS
  -Wl,--start-group
  orv_core orv_script orv_shell orv_world orv_gfx orv_input orv_audio orv_data
  orv_anim orv_fx orv_net orv_platform orv_gamedata
  -Wl,--end-group
  SDL2::SDL2 box2d::box2d OpenGL::EGL PNG::PNG Threads::Threads ${CMAKE_DL_LIBS})
# The physics layer includes the rigid-body library's headers.
target_link_libraries(orv_fx PUBLIC box2d::box2d)
