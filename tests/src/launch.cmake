# The launcher's own start: command line, content scale, the launch step and
# the deployed executable.
lornfell_add_gtest(test_src_launch
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/launch_test.cpp
  LIBS lornfell::launcher
  LABELS unit
  TIMEOUT 60)

lornfell_add_gtest(test_src_launch_window
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/launch_window_test.cpp
  LIBS lornfell::launcher
  LABELS window e2e
  TIMEOUT 120)
add_dependencies(test_src_launch_window lorn_launcher)
target_compile_definitions(test_src_launch_window PRIVATE LORNFELL_LAUNCHER_PATH="$<TARGET_FILE:lorn_launcher>")

# Dragging the borderless window: the arithmetic, and real XTest input.
lornfell_add_gtest(test_src_move_window
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/move_window_test.cpp
  LIBS lornfell::launcher
  LABELS window
  TIMEOUT 120)

# The launcher's window under a real window manager (Openbox), in this
# process and as the real launcher.
lornfell_add_gtest(test_src_window_manager
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_manager_test.cpp ${CMAKE_SOURCE_DIR}/tests/launcher/LauncherProcess.cpp
  LIBS lornfell::launcher
  LABELS window
  TIMEOUT 120)
add_dependencies(test_src_window_manager lorn_launcher)

# The detail line's speed, time left and texts.
lornfell_add_gtest(test_src_detail_line
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/detail_line_test.cpp
  LIBS lornfell::launcher
  LABELS unit
  TIMEOUT 60)
