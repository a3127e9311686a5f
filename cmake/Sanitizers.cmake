# Sanitizer builds for the project's own code and tests (JUCE is compiled with the same
# flags because it is built from source inside this project).
if(NUVAREL_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(NUVAREL_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT NUVAREL_SANITIZE STREQUAL "")
  message(FATAL_ERROR "NUVAREL_SANITIZE must be empty, 'address' or 'thread'")
endif()
