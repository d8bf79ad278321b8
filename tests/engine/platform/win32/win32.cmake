# The Win32 platform folder's own tests: real Win32 calls, run under Wine by
# the Windows build's emulator (scripts/windows/wine-run.sh).
if(WIN32)
  # Files, processes, the lock, the log, streams, the shell and the small
  # services; record_command_line.exe beside the tests is the started child.
  lornfell_add_gtest(test_platform_win32
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/folder_handle_win32_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/lock_log_stream_win32_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/process_shell_win32_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/platform_win32_test.cpp
    LIBS lornfell::platform
    LABELS unit
    TIMEOUT 120)
  add_executable(record_command_line ${CMAKE_CURRENT_LIST_DIR}/record_command_line.cpp)
  target_link_libraries(record_command_line PRIVATE lornfell::options shell32)
  target_link_options(record_command_line PRIVATE -municode -mwindows)
  add_dependencies(test_platform_win32 record_command_line)

  # Windows on the desktop: the client-window message, placement, icons,
  # backdrop, cursor and capture, fonts, URLs. One at a time on the display.
  lornfell_add_gtest(test_desktop_win32
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/client_window_message_win32_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/desktop_window_win32_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/installed_font_win32_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/url_opener_win32_test.cpp
    LIBS lornfell::platform
    LABELS window
    TIMEOUT 120)
endif()
