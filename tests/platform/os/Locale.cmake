skerrow_add_test(test_locale SOURCES ${CMAKE_CURRENT_LIST_DIR}/LocaleTest.cpp LIBS skerrow_os)
