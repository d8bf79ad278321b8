# The launcher executable end to end: a fresh install folder, nginx serving
# the sample package, the test display.
lornfell_add_gtest(test_launcher_e2e
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/launcher_e2e_test.cpp ${CMAKE_CURRENT_LIST_DIR}/LauncherProcess.cpp
  LABELS "e2e;window;network"
  TIMEOUT 180)
add_dependencies(test_launcher_e2e lorn_launcher)

# The launcher's window from outside: captured pictures and real clicks.
lornfell_add_gtest(test_launcher_window
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/launcher_window_test.cpp ${CMAKE_CURRENT_LIST_DIR}/LauncherProcess.cpp
  LABELS "e2e;window;network"
  TIMEOUT 180)
add_dependencies(test_launcher_window lorn_launcher)

# The launcher's log file and one launcher per install folder.
lornfell_add_gtest(test_launcher_instance
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/launcher_instance_test.cpp ${CMAKE_CURRENT_LIST_DIR}/LauncherProcess.cpp
  LABELS "e2e;window"
  TIMEOUT 120)
add_dependencies(test_launcher_instance lorn_launcher)

# The launcher against the fault-injecting server and a full disk.
lornfell_add_gtest(test_launcher_failures
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/launcher_failures_test.cpp ${CMAKE_CURRENT_LIST_DIR}/LauncherProcess.cpp
  LABELS "e2e;window;network"
  TIMEOUT 180)
add_dependencies(test_launcher_failures lorn_launcher)

# The launcher installing broken packages: all or nothing, never a half game.
lornfell_add_gtest(test_launcher_install
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/launcher_install_test.cpp ${CMAKE_CURRENT_LIST_DIR}/LauncherProcess.cpp
  LABELS "e2e;window"
  TIMEOUT 240)
add_dependencies(test_launcher_install lorn_launcher)

# Signed updates: an update key, manifests signed in the test with openssl.
lornfell_add_gtest(test_launcher_update
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/launcher_update_test.cpp ${CMAKE_CURRENT_LIST_DIR}/LauncherProcess.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UpdateSigning.cpp
  LABELS "e2e;window;network"
  TIMEOUT 240)
add_dependencies(test_launcher_update lorn_launcher)

# The detail line beside the status line, in its three states.
lornfell_add_gtest(test_launcher_detail
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/launcher_detail_test.cpp ${CMAKE_CURRENT_LIST_DIR}/LauncherProcess.cpp
  LABELS "e2e;window;network"
  TIMEOUT 180)
add_dependencies(test_launcher_detail lorn_launcher)

# The folder a studio ships (the ship preset only): its executable needs only
# a desktop's base libraries, and a copy runs with the -dev packages'
# libraries hidden.
if(LORNFELL_STATIC_THIRD_PARTY AND NOT WIN32)
  lornfell_add_gtest(test_launcher_ship
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/launcher_ship_test.cpp ${CMAKE_CURRENT_LIST_DIR}/LauncherProcess.cpp
    LABELS "e2e;window;network;ship"
    TIMEOUT 180)
  add_dependencies(test_launcher_ship lorn_launcher)
endif()

# Scaled screens: X servers of the test's own at 96, 144 and 192 dpi.
lornfell_add_gtest(test_launcher_scale
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/launcher_scale_test.cpp ${CMAKE_CURRENT_LIST_DIR}/LauncherProcess.cpp
  LABELS "e2e;window;network"
  TIMEOUT 240)
add_dependencies(test_launcher_scale lorn_launcher)
