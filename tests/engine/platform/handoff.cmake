# Starting programs, shortcuts and the message to a client window.
add_executable(record_args ${CMAKE_CURRENT_LIST_DIR}/record_args.cpp)

lornfell_add_gtest(test_platform_handoff
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/child_process_test.cpp ${CMAKE_CURRENT_LIST_DIR}/desktop_entry_test.cpp
  LIBS lornfell::engine
  LABELS unit)
target_compile_definitions(test_platform_handoff PRIVATE RECORD_ARGS_PATH="$<TARGET_FILE:record_args>")
add_dependencies(test_platform_handoff record_args)

lornfell_add_gtest(test_platform_client_message
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/client_window_message_test.cpp
  LIBS lornfell::engine X11::X11
  LABELS window)
