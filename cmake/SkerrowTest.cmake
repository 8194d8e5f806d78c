include(GoogleTest)

# skerrow_add_test(<name> SOURCES ... LIBS ... [LABELS ...] [THREADED] [E2E])
# One GoogleTest executable; each of its tests becomes a CTest test.
# THREADED marks tests that the ThreadSanitizer build runs too. E2E marks tests that
# start the real program on a display: labelled e2e instead of unit, with their time
# limit stretched by SKERROW_E2E_TIME_SCALE as the harness stretches its waits.

# The program under the sanitizers, a Debug build besides, runs several times slower.
if(SKERROW_SANITIZE)
  set(SKERROW_E2E_TIME_SCALE 4)
else()
  set(SKERROW_E2E_TIME_SCALE 1)
endif()

function(skerrow_add_test name)
  cmake_parse_arguments(T "THREADED;E2E" "" "SOURCES;LIBS;LABELS" ${ARGN})
  # TestEnvironment.cpp sets the offscreen display and the silent audio driver, also
  # when a test program is run by hand.
  add_executable(${name} ${T_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/TestEnvironment.cpp)
  target_link_libraries(${name} PRIVATE skerrow_options GTest::gtest GTest::gmock GTest::gtest_main ${T_LIBS})
  set(timeout 300)
  if(T_E2E)
    set(labels e2e ${T_LABELS})
    math(EXPR timeout "300 * ${SKERROW_E2E_TIME_SCALE}")
  else()
    set(labels unit ${T_LABELS})
  endif()
  if(T_THREADED)
    list(APPEND labels threaded)
    set_property(GLOBAL APPEND PROPERTY SKERROW_THREADED_TESTS ${name})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    TEST_LIST ${name}_TESTS
    PROPERTIES TIMEOUT ${timeout})
  # Discovery passes properties on as a flat list, which keeps only the first element of
  # a list value; so the labels and the environment are set after it, per discovered test.
  set(props "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
  file(WRITE "${props}"
    "foreach(t IN LISTS ${name}_TESTS)\n"
    "  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${labels}\"\n"
    "    ENVIRONMENT \"QT_QPA_PLATFORM=offscreen;SDL_AUDIODRIVER=dummy\")\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${props}")
endfunction()

# A target that builds only the tests the ThreadSanitizer run needs.
function(skerrow_finish_test_targets)
  get_property(threaded GLOBAL PROPERTY SKERROW_THREADED_TESTS)
  add_custom_target(threaded_tests)
  if(threaded)
    add_dependencies(threaded_tests ${threaded})
  endif()
endfunction()
