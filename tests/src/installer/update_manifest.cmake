# The signed update manifest and the records beside the game, with keys and
# signatures made by the openssl command line during the run.
lornfell_add_gtest(test_update_manifest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/update_manifest_test.cpp
  LIBS lornfell::installer_core
  LABELS unit
  NO_DISPLAY)
