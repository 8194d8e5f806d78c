# The about box: its animation on plain data, the window offscreen, and the Help menu's item.
skerrow_add_test(test_matrixrain SOURCES ${CMAKE_CURRENT_LIST_DIR}/MatrixRainTest.cpp LIBS skerrow_services)
skerrow_add_test(test_aboutbox SOURCES ${CMAKE_CURRENT_LIST_DIR}/AboutBoxTest.cpp
  LIBS skerrow_app Qt6::Test)
skerrow_add_test(test_aboutbox_dpi SOURCES ${CMAKE_CURRENT_LIST_DIR}/AboutBoxDpiTest.cpp LIBS skerrow_services Qt6::Test)
