# cmake --install: the program with its alarm sound in a folder of its own (the default
# sound is looked for beside the program), a link to it on the PATH, and the desktop
# entry and icon where desktops look for them. The installed folder is not writable for
# a user, so the program keeps its data in the per-user folder.

include(GNUInstallDirs)

# skerrow_install(<program target>)
function(skerrow_install target)
  set(home ${CMAKE_INSTALL_LIBEXECDIR}/skerrow)
  install(TARGETS ${target} RUNTIME DESTINATION ${home})
  get_target_property(sound ${target} SKERROW_ALARM_SOUND)
  if(sound)
    install(FILES ${sound} DESTINATION ${home})
  endif()
  # A relative link, so that the tree can be moved (DESTDIR, packaging) in one piece.
  file(RELATIVE_PATH to_program /${CMAKE_INSTALL_BINDIR} /${home}/skerrow)
  set(link ${CMAKE_CURRENT_BINARY_DIR}/skerrow-link/skerrow)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/skerrow-link)
  file(CREATE_LINK ${to_program} ${link} SYMBOLIC)
  install(FILES ${link} DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/resources/app/skerrow.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/app/skerrow.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endfunction()
