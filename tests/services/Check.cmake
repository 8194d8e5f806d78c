# The update check against the maker's server on loopback.
skerrow_add_test(test_check
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CheckTest.cpp
  LIBS skerrow_services skerrow_os skerrow_testsupport
  THREADED)
