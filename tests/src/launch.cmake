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
# Tests on the one X display look at top-level windows and move the real
# pointer: run them one at a time.
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/test_src_launch_window_display_lock.cmake"
  "if(DEFINED test_src_launch_window_TESTS)\n  set_tests_properties(\${test_src_launch_window_TESTS} PROPERTIES RESOURCE_LOCK x_display)\nendif()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${CMAKE_CURRENT_BINARY_DIR}/test_src_launch_window_display_lock.cmake")
