# All-or-nothing installs of game packages made by Info-ZIP zip and Python's
# zipfile during the run (tests/support/make_package.py install).
lornfell_add_gtest(test_package_installer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/package_installer_test.cpp
  LIBS lornfell::installer
  LABELS unit
  TIMEOUT 120)
