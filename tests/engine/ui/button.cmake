# Buttons in a real window (label window: needs DISPLAY, see
# scripts/with-display.sh), pressed through the window's touch path, over
# pictures made by ImageMagick's convert during the run.
lornfell_add_gtest(test_engine_ui_button
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/button_test.cpp
          ${CMAKE_SOURCE_DIR}/tests/engine/renderer/ImageTestFiles.cpp
  LIBS lornfell::engine
  LABELS window
  TIMEOUT 120)
