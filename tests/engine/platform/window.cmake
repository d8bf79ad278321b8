# The GL view on a real X display (label window: needs DISPLAY, see
# scripts/with-display.sh).
lornfell_add_gtest(test_engine_platform_window
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_test.cpp
  LIBS lornfell::engine
  LABELS window
  TIMEOUT 120)
# Tests on the one X display look at top-level windows and move the real
# pointer: run them one at a time.
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/test_engine_platform_window_display_lock.cmake"
  "if(DEFINED test_engine_platform_window_TESTS)\n  set_tests_properties(\${test_engine_platform_window_TESTS} PROPERTIES RESOURCE_LOCK x_display)\nendif()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${CMAKE_CURRENT_BINARY_DIR}/test_engine_platform_window_display_lock.cmake")
