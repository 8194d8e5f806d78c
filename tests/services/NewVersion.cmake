# The new-version notice, offscreen.
skerrow_add_test(test_newversion
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/NewVersionTest.cpp
  LIBS skerrow_services skerrow_os skerrow_ui Qt6::Test)
