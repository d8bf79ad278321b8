# Node tree, scene and cameras, events and the event dispatcher. The director
# exists without a GL view here: its dispatcher is enabled by the fixture.
lornfell_add_gtest(test_engine_2d_nodes
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/node_tree_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/node_transform_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/event_dispatcher_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/touch_dispatch_test.cpp
  LIBS lornfell::engine
  LABELS unit
  TIMEOUT 60)

