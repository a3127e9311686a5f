# The LV2 build's own parts, included from src/plugin/CMakeLists.txt after juce_add_plugin.

# 1. JUCE 8.0.6's LV2 client, compiled from a copy with juce-lv2-client.patch applied in place
#    of the module's own file (the JUCE tree in the cache stays untouched):
#    - a host's patch:Get is answered (the client returns on anything but patch:Set);
#    - each parameter also gets an lv2:ControlPort after JUCE's own ports (declared in
#      parameters.ttl, below), and its properties are declared readable only: Ardour 7 builds
#      controls for writable properties whose values only the host itself ever sets, but
#      follows a control port, and moves it when the plug-in sends Ardour's automate:finalize.
#    The patch is made for exactly this file: the configure stops if the file is not the one it
#    was made for, and the build stops if a hunk does not apply to the line (no fuzz).
get_target_property(nuvarel_lv2_client_sources juce_audio_plugin_client_LV2 INTERFACE_SOURCES)
set(nuvarel_juce_lv2_client ${nuvarel_lv2_client_sources})
list(FILTER nuvarel_juce_lv2_client INCLUDE REGEX "/juce_audio_plugin_client_LV2\\.cpp$")
list(FILTER nuvarel_lv2_client_sources EXCLUDE REGEX "/juce_audio_plugin_client_LV2\\.cpp$")
list(LENGTH nuvarel_juce_lv2_client nuvarel_found)
if(NOT nuvarel_found EQUAL 1)
  message(FATAL_ERROR "JUCE's LV2 client source not found among ${nuvarel_lv2_client_sources}")
endif()
set(nuvarel_lv2_client_sha256 fa1e2f9175a029753e33c4ad460a890880b11bf2e8644b7c10f997851378845c)
file(SHA256 "${nuvarel_juce_lv2_client}" nuvarel_found_sha256)
if(NOT nuvarel_found_sha256 STREQUAL nuvarel_lv2_client_sha256)
  message(FATAL_ERROR "JUCE's LV2 client ${nuvarel_juce_lv2_client} is not the JUCE 8.0.6 file "
    "lv2/juce-lv2-client.patch was made for (SHA-256 ${nuvarel_found_sha256}, expected "
    "${nuvarel_lv2_client_sha256}). Check what the patch changes is still missing, remake the "
    "patch against this file and set the new checksum in src/plugin/lv2/Lv2.cmake.")
endif()
find_program(NUVAREL_PATCH patch REQUIRED)
set(nuvarel_lv2_patch "${CMAKE_CURRENT_SOURCE_DIR}/lv2/juce-lv2-client.patch")
set(nuvarel_patched_lv2_client "${CMAKE_CURRENT_BINARY_DIR}/lv2/juce_audio_plugin_client_LV2.cpp")
add_custom_command(OUTPUT "${nuvarel_patched_lv2_client}"
  COMMAND "${CMAKE_COMMAND}" -E copy "${nuvarel_juce_lv2_client}" "${nuvarel_patched_lv2_client}"
  COMMAND "${NUVAREL_PATCH}" --quiet --forward --fuzz=0 --no-backup-if-mismatch -r - "${nuvarel_patched_lv2_client}" "${nuvarel_lv2_patch}"
  DEPENDS "${nuvarel_juce_lv2_client}" "${nuvarel_lv2_patch}"
  COMMENT "JUCE's LV2 client with patch:Get answered and control ports"
  VERBATIM)
set_property(TARGET juce_audio_plugin_client_LV2 PROPERTY INTERFACE_SOURCES ${nuvarel_lv2_client_sources})
target_sources(Nuvarel_LV2 PRIVATE "${nuvarel_patched_lv2_client}")

# 2. parameters.ttl from the parameter table, named in manifest.ttl: the parameters' control
#    ports, and the units and lv2:integer JUCE's generated dsp.ttl never writes. Runs after
#    JUCE's own POST_BUILD step (POST_BUILD commands run in the order they were added).
add_executable(nuvarel-lv2-parameter-data lv2/WriteLv2ParameterData.cpp)
target_link_libraries(nuvarel-lv2-parameter-data PRIVATE nuvarel_rooms)
add_dependencies(Nuvarel_LV2 nuvarel-lv2-parameter-data)
get_target_property(nuvarel_lv2_uri Nuvarel JUCE_LV2URI)
add_custom_command(TARGET Nuvarel_LV2 POST_BUILD
  COMMAND nuvarel-lv2-parameter-data "$<TARGET_FILE_DIR:Nuvarel_LV2>" "${nuvarel_lv2_uri}"
  VERBATIM)
