# velto_test(<executable> SOURCES <file>...
#            [LIBRARIES <target>...]        linked together with GTest::gtest_main
#            [DEFINITIONS <NAME=value>...]  compile definitions: fixtures and built tools to run
#            [DEPENDS <target>...]          built before the test: executables it runs
#            [PCH_FROM <target>]            reuses that target's precompiled headers
#            [LABEL <label>]                "concurrency": run once more under ThreadSanitizer;
#                                           "qemu": boots real guests, left out of sanitizer runs;
#                                           "wayland": a real GNOME Shell session, likewise
#            [TIMEOUT <seconds>]
#            [ENVIRONMENT <NAME=value>...]  set while the test runs
#            [ONE_TEST <name>])
#
# Builds a GoogleTest executable and registers each of its cases as a CTest test, so that CTest
# runs them in parallel. ONE_TEST registers the whole executable as the single test <name>
# instead, for cases that share something costly such as a desktop session. Discovered cases
# take their properties as one flat list, which would split a list of environment entries: they
# take at most one.
include(GoogleTest)

function(velto_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PCH_FROM;LABEL;TIMEOUT;ONE_TEST"
    "SOURCES;LIBRARIES;DEFINITIONS;DEPENDS;ENVIRONMENT")
  list(LENGTH arg_ENVIRONMENT environment_entries)
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_SOURCES
     OR (environment_entries GREATER 1 AND NOT arg_ONE_TEST))
    message(FATAL_ERROR "velto_test(${name}): see cmake/VeltoTest.cmake for its arguments")
  endif()

  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} GTest::gtest_main)
  if(arg_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${arg_DEFINITIONS})
  endif()
  if(arg_DEPENDS)
    add_dependencies(${name} ${arg_DEPENDS})
  endif()
  if(arg_PCH_FROM)
    target_precompile_headers(${name} REUSE_FROM ${arg_PCH_FROM})
  endif()

  set(properties)
  if(arg_LABEL)
    list(APPEND properties LABELS ${arg_LABEL})
  endif()
  if(arg_TIMEOUT)
    list(APPEND properties TIMEOUT ${arg_TIMEOUT})
  endif()
  if(NOT arg_ONE_TEST)
    if(arg_ENVIRONMENT)
      list(APPEND properties ENVIRONMENT ${arg_ENVIRONMENT})
    endif()
    if(properties)
      gtest_discover_tests(${name} PROPERTIES ${properties})
    else()
      gtest_discover_tests(${name})
    endif()
    return()
  endif()
  add_test(NAME ${arg_ONE_TEST} COMMAND ${name})
  if(properties)
    set_tests_properties(${arg_ONE_TEST} PROPERTIES ${properties})
  endif()
  if(arg_ENVIRONMENT)
    set_tests_properties(${arg_ONE_TEST} PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
  endif()
endfunction()
