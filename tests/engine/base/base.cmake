# Engine core: geometry, values, log, reference counting, release pools, scheduler.
lornfell_add_gtest(test_engine_base
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/scheduler_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/timer_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/release_pool_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/geometry_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/value_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/log_test.cpp
  LIBS lornfell::base GTest::gtest_main
  LABELS unit
  TIMEOUT 60)

# Other threads feeding the scheduler's main-thread queue; also run under ThreadSanitizer.
lornfell_add_gtest(test_engine_base_threads
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/main_thread_queue_test.cpp
  LIBS lornfell::base GTest::gtest_main
  LABELS unit threads
  NO_DISPLAY
  TIMEOUT 120)
