# The preset room table. Plain C++ (no JUCE) so that the plug-in, the engine's tests and
# the benchmark build the same rooms. Included from the plug-in's CMakeLists.txt, and from
# the top level in engine-only builds.
if(NOT TARGET nuvarel_presets)
  add_library(nuvarel_presets STATIC "${CMAKE_CURRENT_LIST_DIR}/RoomPresets.cpp")
  target_include_directories(nuvarel_presets PUBLIC "${CMAKE_CURRENT_LIST_DIR}")
  target_link_libraries(nuvarel_presets PUBLIC nuvarel_acoustics)
  target_compile_options(nuvarel_presets PRIVATE -Wall -Wextra)
endif()
