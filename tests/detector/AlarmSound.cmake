# The main window's alarm sound, heard through the SDL disk driver.
skerrow_add_test(test_alarm_sound SOURCES ${CMAKE_CURRENT_LIST_DIR}/AlarmSoundTest.cpp
  LIBS skerrow_detector skerrow_audio skerrow_audio_testsupport THREADED)
