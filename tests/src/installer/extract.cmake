# Package extraction against archives made by Info-ZIP zip and Python's zipfile
# during the run (tests/support/make_package.py extract).
lornfell_add_gtest(test_extract
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/extract_test.cpp
  LIBS lornfell::installer
  LABELS unit
  TIMEOUT 120)
