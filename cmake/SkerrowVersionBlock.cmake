# The program's version block: a build-time generator writes the project's version and
# names in the Windows version-resource layout into a source file that puts them in the
# ELF section .skerrow_version (kept by strip, since the section is loaded with the program).

set(SKERROW_VERSION_SECTION ".skerrow_version")
set(_skerrow_version_tool_sources
  ${CMAKE_CURRENT_LIST_DIR}/../platform/os/tools/VersionBlockTool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../platform/os/VersionBlockWriter.cpp)

# skerrow_embed_version_block(<target>): adds the block to an executable.
function(skerrow_embed_version_block target)
  if(NOT TARGET skerrow_version_block_tool)
    # Built without the project's sanitizer flags: it runs during the build only.
    add_executable(skerrow_version_block_tool ${_skerrow_version_tool_sources})
    target_include_directories(skerrow_version_block_tool PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_features(skerrow_version_block_tool PRIVATE cxx_std_20)
    target_compile_options(skerrow_version_block_tool PRIVATE -Wall -Wextra
      $<$<BOOL:${SKERROW_WERROR}>:-Werror>)
  endif()
  set(version ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
  if(PROJECT_VERSION_TWEAK)
    string(APPEND version .${PROJECT_VERSION_TWEAK})
  else()
    string(APPEND version .0)
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_block.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND skerrow_version_block_tool ${out} ${SKERROW_VERSION_SECTION} ${version}
      "CompanyName=Quelbar"
      "FileDescription=Skerrow motion alarm"
      "FileVersion=${version}"
      "InternalName=skerrow"
      "LegalCopyright=Copyright (C) Quelbar"
      "OriginalFilename=skerrow"
      "ProductName=Skerrow"
      "ProductVersion=${version}"
      "Comments=Watches one camera and raises an alarm on motion."
    DEPENDS skerrow_version_block_tool
    COMMENT "Writing the version block of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
