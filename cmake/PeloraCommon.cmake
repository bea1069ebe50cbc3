# Compile rules shared by every target: link pelora_common_cfg.
add_library(pelora_common_cfg INTERFACE)
target_compile_features(pelora_common_cfg INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)
if(MSVC)
  # /utf-8: the sources are UTF-8 (every Greek text), not the ANSI code page.
  target_compile_options(pelora_common_cfg INTERFACE /W4 /utf-8 /permissive- /Zc:__cplusplus)
else()
  target_compile_options(pelora_common_cfg INTERFACE -Wall -Wextra)
endif()
if(WIN32)
  # Windows headers without their min/max macros, and Windows 10 and later.
  target_compile_definitions(pelora_common_cfg INTERFACE
    NOMINMAX WIN32_LEAN_AND_MEAN UNICODE _UNICODE _WIN32_WINNT=0x0A00)
endif()
if(PELORA_SANITIZE)
  target_compile_options(pelora_common_cfg INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(pelora_common_cfg INTERFACE -fsanitize=address,undefined)
endif()

# Test executables: GoogleTest plus our main, which points HOME, APPDATA and
# XDG_CONFIG_HOME at a temporary folder before any test runs.
function(pelora_add_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE pelora_common_cfg pelora_test_main ${ARG_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()
