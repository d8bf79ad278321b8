# Package extraction against archives made by Info-ZIP zip and Python's zipfile
# during the run (tests/support/make_package.py extract). The members are
# inflated by several threads at once, so it runs under TSan too.
lornfell_add_gtest(test_extract
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/extract_test.cpp
  LIBS lornfell::installer_core
  LABELS unit threads
  TIMEOUT 120
  NO_DISPLAY)
