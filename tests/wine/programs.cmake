# Small Windows programs the Wine tests run beside the launcher: the sample
# game, a client window for the exit notification, and a reader of the
# launcher's shortcuts. Built by the Windows presets into test-programs/.
if(WIN32)
  foreach(program sample_game copydata_client shortcut_reader)
    add_executable(${program} ${CMAKE_CURRENT_LIST_DIR}/programs/${program}.cpp)
    set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-programs)
    target_link_libraries(${program} PRIVATE lornfell::options shell32 ole32 uuid)
  endforeach()
  # Window programs with a wide entry point; the reader is a console program.
  foreach(program sample_game copydata_client)
    target_link_options(${program} PRIVATE -municode -mwindows)
  endforeach()
endif()
