include(GoogleTest)

# skerrow_add_test(<name> SOURCES ... LIBS ... [LABELS label] [THREADED])
# One GoogleTest executable; each of its tests becomes a CTest test.
# THREADED marks tests that the ThreadSanitizer build runs too.
function(skerrow_add_test name)
  cmake_parse_arguments(T "THREADED" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/TestEnvironment.cpp)
  target_link_libraries(${name} PRIVATE skerrow_options GTest::gtest GTest::gmock GTest::gtest_main ${T_LIBS})
  # One label only: a list would be split into property names on its way to ctest.
  set(labels unit)
  if(T_LABELS)
    set(labels ${T_LABELS})
  endif()
  if(T_THREADED)
    set(labels threaded)
    set_property(GLOBAL APPEND PROPERTY SKERROW_THREADED_TESTS ${name})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${labels} TIMEOUT 300)
endfunction()

# A target that builds only the tests the ThreadSanitizer run needs.
function(skerrow_finish_test_targets)
  get_property(threaded GLOBAL PROPERTY SKERROW_THREADED_TESTS)
  add_custom_target(threaded_tests)
  if(threaded)
    add_dependencies(threaded_tests ${threaded})
  endif()
endfunction()
