# The engine's modules include and link only the modules below them (the
# README's table), and only the GL backend talks to OpenGL.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME EngineLayers.IncludesAndLinksFollowTheReadmeTable
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_layers.py ${CMAKE_SOURCE_DIR})
set_tests_properties(EngineLayers.IncludesAndLinksFollowTheReadmeTable PROPERTIES LABELS unit TIMEOUT 30)
