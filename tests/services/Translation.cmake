# The interface language service.
skerrow_add_test(test_translation SOURCES ${CMAKE_CURRENT_LIST_DIR}/TranslationTest.cpp LIBS skerrow_services_core)
skerrow_add_test(test_restartscript SOURCES ${CMAKE_CURRENT_LIST_DIR}/RestartScriptTest.cpp
  LIBS skerrow_services_core)
