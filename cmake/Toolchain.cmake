# Compiler settings shared by every target: warnings as errors, ccache, and the sanitizer builds.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

add_compile_options(-Wall -Wextra -Werror)

# VELTO_SANITIZE: a comma-separated list for -fsanitize= ("address,undefined" or "thread").
set(VELTO_SANITIZE "" CACHE STRING "Sanitizers to build with")
if(VELTO_SANITIZE)
  add_compile_options(-fsanitize=${VELTO_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${VELTO_SANITIZE})
  if(VELTO_SANITIZE MATCHES "thread" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Asio's handler fences make g++ warn that ThreadSanitizer cannot see fences; the
    # scheduler's own locks order the handlers that TSan checks.
    add_compile_options(-Wno-tsan)
  endif()
endif()

option(VELTO_FUZZ "Build only the libFuzzer targets (needs clang)" OFF)
if(VELTO_FUZZ)
  # Coverage instrumentation for the code under test; the fuzz targets add the driver.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
