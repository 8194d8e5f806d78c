include(GoogleTest)

# skerrow_add_test(<name> SOURCES ... LIBS ... [LABELS ...] [THREADED])
# One GoogleTest executable; each of its tests becomes a CTest test.
# THREADED marks tests that the ThreadSanitizer build runs too.
function(skerrow_add_test name)
  cmake_parse_arguments(T "THREADED" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE skerrow_options GTest::gtest GTest::gmock GTest::gtest_main ${T_LIBS})
  set(labels unit ${T_LABELS})
  if(T_THREADED)
    list(APPEND labels threaded)
    set_property(GLOBAL APPEND PROPERTY SKERROW_THREADED_TESTS ${name})
  endif()
  # The discovered tests get every property value split at ";", so the labels travel as
  # one label ("unit_threaded"); ctest's -L and -LE match it as a regular expression.
  list(JOIN labels "_" labels)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${labels}" TIMEOUT 300
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      ENVIRONMENT_MODIFICATION "SDL_AUDIODRIVER=set:dummy")
endfunction()

# A target that builds only the tests the ThreadSanitizer run needs.
function(skerrow_finish_test_targets)
  get_property(threaded GLOBAL PROPERTY SKERROW_THREADED_TESTS)
  add_custom_target(threaded_tests)
  if(threaded)
    add_dependencies(threaded_tests ${threaded})
  endif()
endfunction()
