# Buttons in a real window (label window: needs DISPLAY, see
# scripts/with-display.sh), pressed through the window's touch path, over
# pictures made by ImageMagick's convert during the run.
lornfell_add_gtest(test_engine_ui_button
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/button_test.cpp
          ${CMAKE_SOURCE_DIR}/tests/engine/renderer/ImageTestFiles.cpp
  LIBS lornfell::engine
  LABELS window
  TIMEOUT 120)

# The same buttons behind a headless view, against the null render device:
# what they do with touches and what each frame would draw (unit: no display).
lornfell_add_gtest(test_engine_ui_button_headless
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/button_headless_test.cpp
          ${CMAKE_SOURCE_DIR}/tests/engine/renderer/ImageTestFiles.cpp
          ${CMAKE_SOURCE_DIR}/tests/engine/2d/FontTestFiles.cpp
  LIBS lornfell::engine
  LABELS unit
  TIMEOUT 120)
