# The launcher's close-button path: payload, window id, the message to a real
# client window on the test display.
lornfell_add_gtest(test_exit_notification
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/exit_notification_test.cpp
  LIBS lornfell::launcher X11::X11
  LABELS window
  TIMEOUT 60)
