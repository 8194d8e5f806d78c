# The interface language service, and the confirmation dialog.
skerrow_add_test(test_translation SOURCES ${CMAKE_CURRENT_LIST_DIR}/TranslationTest.cpp LIBS skerrow_services_core)
skerrow_add_test(test_confirmdialog SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConfirmDialogTest.cpp
  LIBS skerrow_services Qt6::Test)
skerrow_add_test(test_restartscript SOURCES ${CMAKE_CURRENT_LIST_DIR}/RestartScriptTest.cpp
  LIBS skerrow_services_core)
