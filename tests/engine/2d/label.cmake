# Text: UTF-8 conversion, layout geometry, FreeType faces and the shared atlas
# table without a window (label unit), then labels drawn into a real window
# and read back (label window: needs DISPLAY, see scripts/with-display.sh).
lornfell_add_gtest(test_engine_2d_text
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/utf8_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/text_layout_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/font_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/FontTestFiles.cpp
  LIBS lornfell::engine
  LABELS unit
  TIMEOUT 60)

lornfell_add_gtest(test_engine_2d_label_window
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/label_window_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/FontTestFiles.cpp
  LIBS lornfell::engine
  LABELS window
  TIMEOUT 120)
