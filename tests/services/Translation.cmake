# The interface language service and the confirmation dialog.
skerrow_add_test(test_translation
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TranslationTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ConfirmDialogTest.cpp
  LIBS skerrow_services skerrow_os skerrow_ui Qt6::Test)
