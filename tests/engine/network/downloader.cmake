# The test servers and the HTTP downloader. They talk to real servers on
# 127.0.0.1 and run threads, so ThreadSanitizer runs them too.

# Test discovery keeps only the first of several labels; label the discovered
# tests again once discovery has listed them.
function(lornfell_network_labels target)
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake")
  file(WRITE "${script}"
    "if(DEFINED ${target}_TESTS)\n  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"network;threads\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

lornfell_add_gtest(test_servers_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_servers_test.cpp
  LIBS CURL::libcurl GTest::gtest_main
  LABELS network threads
  TIMEOUT 60)
lornfell_network_labels(test_servers_test)
